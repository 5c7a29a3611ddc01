/*
 * Decides for each silent frame whether to send a SID frame or nothing, and generates the same
 * comfort noise the decoder will. update_acf_history must have put the current frame in
 * acf_history[0] before cng_encode runs. The stored SID filter is kept while it still predicts the
 * frame well and the gain index stays close; otherwise a new filter and gain are quantised.
 */
#include "codec/silence/cng_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "codec/common/basic_ops.h"
#include "codec/common/levinson_durbin.h"
#include "codec/common/lpc_to_lsp.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/silence/cng_excitation.h"
#include "codec/silence/sid_gain.h"

namespace g7231 {

namespace {

// A filter fits the frame when it leaves less than this times the frame's own
// prediction error.
constexpr double filter_fit_factor = 1.2136;
// Largest change of the SID gain index that still allows an untransmitted frame.
constexpr int max_untransmitted_gain_change = 3;

}  // namespace

void init_cng_encoder(CngEncoderState& st) {
  st = CngEncoderState{};
  st.prev_ftype = frame_active;
  st.cng_seed = cng_seed_start;
}

void update_acf_history(CngEncoderState& st, const double acf[subframe_count * frame_acf_length]) {
  // Runs from the oldest block down, so that no block is overwritten before it has been copied.
  for (int block = acf_history_frames - 1; block > 0; --block) {
    std::copy(st.acf_history[block - 1], st.acf_history[block - 1] + frame_acf_length, st.acf_history[block]);
  }
  for (int k = 0; k < frame_acf_length; ++k) {
    double sum = acf[k];
    for (int s = 1; s < subframe_count; ++s) sum += acf[s * frame_acf_length + k];
    st.acf_history[0][k] = sum;
  }
}

void past_average_filter(const CngEncoderState& st, double lpc[lpc_order]) {
  double R[frame_acf_length];
  // Block 0, the current frame, is left out. The plain sum serves as an average because scaling
  // all autocorrelations alike leaves the predictor unchanged.
  for (int k = 0; k < frame_acf_length; ++k) R[k] = st.acf_history[1][k] + st.acf_history[2][k] + st.acf_history[3][k];
  double k2 = 0.0;
  levinson_durbin(lpc, R + 1, R[0], &k2);
}

void lpc_autocorrelation(const double a[lpc_order], double out[frame_acf_length]) {
  out[0] = dot_product(a, a, lpc_order) + 1.0;
  // The inverse filter is 1, -a[0], ..., -a[9]; the factor 2 counts negative lags too, so a dot
  // product with a frame's autocorrelation gives its residual energy. With a[0] = 0.5 and the rest
  // 0, out starts 1.25, -1.0; for r = 1, 0.5 the result is 0.75.
  for (int k = 1; k <= lpc_order; ++k) {
    const double s = dot_product(a, a + k, lpc_order - k);
    out[k] = 2.0 * (-a[k - 1] + s);
  }
}

int filter_distance_test(const double ra[frame_acf_length], const double r[frame_acf_length], double err) {
  const double dist = dot_product(ra, r, frame_acf_length);
  // A frame with no energy (digital silence) leaves no error and no distance: any filter
  // keeps it silent, so it fits, and a pause of digital silence needs no further SID frame.
  const bool silent = dist == 0.0 && err == 0.0;
  return dist < filter_fit_factor * err || silent ? 1 : 0;
}

void cng_encode(VectorPath path, const TableSet& tables, CngEncoderState& st, EncoderState& enc, VadState& vad,
                double frame[frame_length], FrameType& frame_type, FrameParams& params,
                double lpc[subframe_count][lpc_order], int rate) {
  const double* current_acf = st.acf_history[0];

  st.energy_history[2] = st.energy_history[1];
  st.energy_history[1] = st.energy_history[0];
  double cur_lpc[lpc_order];
  double k2 = 0.0;
  st.energy_history[0] = levinson_durbin(cur_lpc, current_acf + 1, current_acf[0], &k2);

  int16_t q = 0;
  if (st.prev_ftype == frame_active) {
    frame_type = frame_sid;
    // Older energies do not belong to this silence period, so averaging restarts with this frame
    // alone.
    st.energy_count = 1;
    q = sid_gain_quantize(st.energy_history, 1);
  } else {
    st.energy_count = std::min<int16_t>(st.energy_count + 1, energy_history_length);
    q = sid_gain_quantize(st.energy_history, st.energy_count);
    const bool refit = filter_distance_test(st.sid_lpc_acf, current_acf, st.energy_history[0]) == 0;
    // With a stored index of 20, new indices 17 to 23 allow an untransmitted frame; 16 or 24
    // forces a SID frame.
    frame_type =
        refit || std::abs(q - st.sid_gain_index) > max_untransmitted_gain_change ? frame_sid : frame_untransmitted;
  }

  if (frame_type == frame_sid) {
    past_average_filter(st, st.sid_lpc);
    // Copied before the fallback below, so the detector gets the average filter even when the SID
    // frame takes cur_lpc.
    if (vad.periodic_count == 0) std::copy(st.sid_lpc, st.sid_lpc + lpc_order, vad.vad_lpc);
    lpc_autocorrelation(st.sid_lpc, st.sid_lpc_acf);
    if (filter_distance_test(st.sid_lpc_acf, current_acf, st.energy_history[0]) == 0) {
      std::copy(cur_lpc, cur_lpc + lpc_order, st.sid_lpc);
      lpc_autocorrelation(st.sid_lpc, st.sid_lpc_acf);
    }
    lpc_to_lsp(path, st.sid_lsp, st.sid_lpc, enc.prev_lsp);
    const int index = lsp_quantize(path, tables, st.sid_lsp, enc.prev_lsp);
    params.lsp_index = index;
    // Replaces the unquantised vector with the decoded one, so that the encoder interpolates from
    // what the index conveys.
    lsp_dequantize(tables, st.sid_lsp, enc.prev_lsp, index, 0);
    params.sub[0].fcb_gain_index = q;
    st.sid_gain_index = q;
    st.sid_gain = sid_gain_dequantize(q);
  }

  // prev_ftype must still describe the previous frame here, which is why it is stored last. After
  // speech the frame is always SID, so sid_gain is fresh and is taken without smoothing.
  st.cur_gain = st.prev_ftype == frame_active ? st.sid_gain : approach_cng_gain(st.cur_gain, st.sid_gain);
  cng_excitation(path, tables, st.cur_gain, enc.excitation_history, frame, st.cng_seed, params, rate);
  lsp_interpolate(lpc, st.sid_lsp, enc.prev_lsp);
  std::copy(st.sid_lsp, st.sid_lsp + lpc_order, enc.prev_lsp);
  st.prev_ftype = frame_type;
}

}  // namespace g7231
