/*
 * Turns 240 input samples into one packed frame and advances the channel state that the next call
 * starts from, so a channel's frames must be coded in order. The front end works in place on
 * frame: optional high-pass, LPC analysis, LSP quantisation, a 60-sample delay, perceptual
 * weighting and open-loop pitch. An active frame then goes through the codebook searches subframe
 * by subframe, any other through the comfort-noise encoder, and both branches advance the taming
 * and filter memories. FrameParams gathers the indices on the way to pack_frame.
 */
#include "codec/encoder/encoder_pipeline.h"

#include <algorithm>

#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/checks.h"
#include "codec/common/codec_state.h"
#include "codec/common/frame_params.h"
#include "codec/common/lpc_to_lsp.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/encoder/adaptive_codebook_search.h"
#include "codec/encoder/filter_cascade.h"
#include "codec/encoder/fixed_codebook_search.h"
#include "codec/encoder/harmonic_noise_shaping.h"
#include "codec/encoder/lpc_analysis.h"
#include "codec/encoder/open_loop_pitch.h"
#include "codec/encoder/perceptual_weighting.h"
#include "codec/encoder/pitch_taming.h"
#include "codec/silence/cng_encoder.h"
#include "codec/silence/cng_excitation.h"
#include "codec/silence/sid_gain.h"
#include "codec/silence/vad.h"

namespace g7231 {

namespace {

constexpr double highpass_pole = 0.9921875;  // 127/128
// Offsets of the two 120-sample halves in the 385-value buffer: 145, just after the history, and
// 145 + 120 = 265.
constexpr int first_half_start = history_length;
constexpr int second_half_start = history_length + 2 * subframe_length;

// True when the frame's fields fit the bitstream of its kind (a check of the searches'
// and the comfort-noise encoder's results, for G7231_ASSERT).
[[maybe_unused]] bool carriable(const FrameParams& params, FrameType frame_type, int rate) {
  if (params.lsp_index < 0 || params.lsp_index >= 1 << lsp_index_bits) return false;
  if (frame_type == frame_sid)
    return params.sub[0].fcb_gain_index >= 0 && params.sub[0].fcb_gain_index <= sid_gain_max_index;
  if (frame_type != frame_active) return frame_type == frame_untransmitted;
  for (const int lag : params.olp_lag) {
    if (lag < min_pitch_lag || lag > min_pitch_lag + max_lag_code) return false;
  }
  for (int s = 0; s < subframe_count; ++s) {
    const SubframeParams& sub = params.sub[s];
    if (sub.lag_offset < 0 || sub.lag_offset > 3) return false;
    // The limit on the gain index varies with the lag of the half (subframes 0 and 1 use lag 0, 2
    // and 3 use lag 1) and with the rate.
    if (sub.gain_index < 0 || sub.gain_index >= pitch_gain_rows(params.olp_lag[s / 2], rate)) return false;
    if (sub.fcb_gain_index < 0 || sub.fcb_gain_index >= fcb_gain_levels) return false;
  }
  return true;
}

// Codes one active frame subframe by subframe; frame holds the weighted speech on entry
// and the reconstructed speech on return. trace: none, or one record the
// adaptive-codebook search of each subframe fills.
template <typename... Trace>
void encode_active_frame(EncoderChannel& channel, double frame[frame_length], FrameParams& params,
                         const WeightingCoeffs weights[subframe_count], const double buffer[frame_buffer_length],
                         Trace&... trace) {
  EncoderState& st = channel.state;
  const VectorPath path = channel.vector_path;
  const TableSet& tables = *channel.tables;
  const int rate = channel.rate;
  HarmonicParams harmonic[subframe_count];
  for (int i = 0; i < subframe_count; ++i) {
    harmonic[i] = harmonic_noise_params(path, buffer, history_length + subframe_length * i, params.olp_lag[i / 2]);
  }
  // Values 240..384 of buffer, the newest 145 weighted samples, are kept before harmonic
  // filtering, because the next frame's pitch search and harmonic filter look back into unfiltered
  // speech.
  std::copy(buffer + frame_length, buffer + frame_buffer_length, st.weighted_history);
  for (int i = 0; i < subframe_count; ++i) harmonic_noise_filter(frame, buffer, subframe_length * i, harmonic[i]);

  double lsp[lpc_order];
  double quantised_lpc[subframe_count][lpc_order];
  // Dequantisation and interpolation both read the previous frame's LSPs, so prev_lsp is replaced
  // only after them.
  lsp_dequantize(tables, lsp, st.prev_lsp, params.lsp_index, 0);
  lsp_interpolate(quantised_lpc, lsp, st.prev_lsp);
  std::copy(lsp, lsp + lpc_order, st.prev_lsp);

  double h[subframe_count][subframe_length];
  // The responses depend on the filters alone, not on any memory, so all four can be formed before
  // the first subframe is coded.
  impulse_responses(path, h, quantised_lpc, weights, harmonic);
  for (int i = 0; i < subframe_count; ++i) {
    double* x = frame + subframe_length * i;
    // Removes what the filters would still output with no new excitation, leaving the searches
    // only the part this subframe's pulses can shape. The memories are read, not advanced.
    subtract_ringing(path, x, quantised_lpc[i], weights[i], harmonic[i], st.ringing_history, st.ring_fir_memory,
                     st.ring_iir_memory);
    double adaptive[subframe_length];
    adaptive_codebook_search(path, tables, x, adaptive, h[i], st.excitation_history, params, i, st.taming_error,
                             st.sine_detector, rate, trace...);
    // Must follow the adaptive search: it replaces x by the fixed excitation and, at 5.3 kbit/s,
    // sharpens h[i] in place.
    fixed_codebook_search(path, tables, x, h[i], params, i, rate, channel.acelp_budget);

    SubframeParams& sub = params.sub[i];
    std::copy(st.excitation_history + subframe_length, st.excitation_history + history_length, st.excitation_history);
    for (int j = 0; j < subframe_length; ++j) {
      x[j] = adaptive[j] + x[j];
      // The history takes the sum through clip_excitation, while x keeps it as it is for the
      // filters below.
      st.excitation_history[history_length - subframe_length + j] = clip_excitation(x[j]);
    }
    taming_update(tables, st.taming_error, params.olp_lag[i / 2], sub.lag_offset, sub.gain_index, rate);
    // Overwrites x with reconstructed speech, so the excitation has to be in the history by now.
    update_filter_memories(path, x, quantised_lpc[i], weights[i], st.ringing_history, st.ring_fir_memory,
                           st.ring_iir_memory);
  }
  channel.cng.prev_ftype = frame_active;
  // Restarting the seed here makes the comfort noise after any active frame begin from the same
  // point.
  channel.cng.cng_seed = cng_seed_start;
}

// Advances every encoder memory with the comfort noise of an inactive frame.
void encode_inactive_frame(EncoderChannel& channel, double frame[frame_length], FrameParams& params,
                           FrameType& frame_type, const WeightingCoeffs weights[subframe_count]) {
  EncoderState& st = channel.state;
  const VectorPath path = channel.vector_path;
  // Saves samples 95..239 while frame still holds weighted speech; after cng_encode it is used as
  // the excitation.
  std::copy(frame + frame_length - history_length, frame + frame_length, st.weighted_history);
  double quantised_lpc[subframe_count][lpc_order];
  cng_encode(path, *channel.tables, channel.cng, st, channel.vad, frame, frame_type, params, quantised_lpc,
             channel.rate);
  for (int i = 0; i < subframe_count; ++i) {
    taming_update(*channel.tables, st.taming_error, params.olp_lag[i / 2], params.sub[i].lag_offset,
                  params.sub[i].gain_index, channel.rate);
    update_filter_memories(path, frame + subframe_length * i, quantised_lpc[i], weights[i], st.ringing_history,
                           st.ring_fir_memory, st.ring_iir_memory);
  }
}

}  // namespace

void highpass_filter(EncoderState& st, double frame[frame_length]) {
  // The memories in locals: written through st, they would be stored on every sample.
  double prev_in = st.hp_prev_in;
  double prev_out = st.hp_prev_out;
  for (int n = 0; n < frame_length; ++n) {
    const double x = frame[n];
    // A constant input cancels in x - prev_in, so its output decays by 127/128 per sample: a step
    // to 128 from rest gives 128, 127, 126.0078.
    prev_out = x - prev_in + highpass_pole * prev_out;
    prev_in = x;
    frame[n] = prev_out;
  }
  st.hp_prev_in = prev_in;
  st.hp_prev_out = prev_out;
}

void shift_lookahead(double history[lpc_history_length], double frame[frame_length]) {
  // A joint copy is needed because each output takes samples from both inputs.
  double joined[lpc_history_length + frame_length];
  std::copy(history, history + lpc_history_length, joined);
  std::copy(frame, frame + frame_length, joined + lpc_history_length);
  std::copy(joined + frame_length, joined + frame_length + lpc_history_length, history);
  // With 120 old and 240 new samples joined, frame takes 60..299 and history 240..359, so the last
  // 60 delayed samples are also in history.
  std::copy(joined + lookahead_length, joined + lookahead_length + frame_length, frame);
}

namespace {

// encode_frame of both entry points; trace: none, or the record of the active
// frame's adaptive-codebook searches.
template <typename... Trace>
void code_frame(EncoderChannel& channel, double frame[frame_length], uint8_t out[coded_frame_bytes], Trace&... trace) {
  EncoderState& st = channel.state;
  const VectorPath path = channel.vector_path;
  // Reset once per frame, not per subframe: the four fixed-codebook searches draw on the same
  // budget.
  if (channel.rate == rate_53) channel.acelp_budget = acelp_budget_per_frame;
  FrameParams params{};
  params.erased = 0;

  if (channel.highpass_enabled != 0) highpass_filter(st, frame);
  double unquantised_lpc[subframe_count][lpc_order];
  double acf[subframe_count * acf_length];
  // Runs before the delay so that each 180-sample window is centred on its subframe: subframe 0 is
  // later coded from joined samples 60..119, and its window spans 0..179.
  lpc_analysis(path, unquantised_lpc, acf, st.lpc_history, frame, st.sine_detector);
  update_acf_history(channel.cng, acf);

  double lsp[lpc_order];
  lpc_to_lsp(path, lsp, unquantised_lpc[subframe_count - 1], st.prev_lsp);
  // Decided on the undelayed frame, after lpc_analysis has updated the sine detector and before
  // this frame's lags are stored.
  FrameType frame_type = channel.vad_enabled != 0 ? vad_decide(channel.vad, st.sine_detector, frame) : frame_active;
  // The quantiser overwrites lsp with its prediction residual, which nothing reads after.
  params.lsp_index = lsp_quantize(path, *channel.tables, lsp, st.prev_lsp);

  shift_lookahead(st.lpc_history, frame);
  WeightingCoeffs weights[subframe_count];
  weighting_coefficients(weights, unquantised_lpc);
  weighting_filter(path, frame, weights, st.wf_fir_memory, st.wf_iir_memory);

  double buffer[frame_buffer_length];
  std::copy(st.weighted_history, st.weighted_history + history_length, buffer);
  std::copy(frame, frame + frame_length, buffer + history_length);
  params.olp_lag[0] = open_loop_pitch(path, buffer, first_half_start);
  params.olp_lag[1] = open_loop_pitch(path, buffer, second_half_start);
  // Stored before the branch, since the comfort-noise encoder also receives channel.vad.
  channel.vad.vad_lags[2] = static_cast<int16_t>(params.olp_lag[0]);
  channel.vad.vad_lags[3] = static_cast<int16_t>(params.olp_lag[1]);

  if (frame_type == frame_active) {
    encode_active_frame(channel, frame, params, weights, buffer, trace...);
  } else {
    // frame_type goes by reference, and the value it holds on return selects the packed format.
    encode_inactive_frame(channel, frame, params, frame_type, weights);
  }
  G7231_ASSERT(carriable(params, frame_type, channel.rate));
  pack_frame(params, out, frame_type, channel.rate);
  // These values feed the next frame, where a NaN or infinity would spread through the recursive
  // filters.
  G7231_ASSERT(finite_values(st.excitation_history, history_length) && finite_values(st.prev_lsp, lpc_order));
  G7231_ASSERT(finite_values(st.ring_fir_memory, lpc_order) && finite_values(st.ring_iir_memory, lpc_order) &&
               finite_values(st.wf_fir_memory, lpc_order) && finite_values(st.wf_iir_memory, lpc_order));
  G7231_ASSERT(finite_values(st.taming_error, taming_zones) && std::isfinite(channel.cng.cur_gain));
}

}  // namespace

void encode_frame(EncoderChannel& channel, double frame[frame_length], uint8_t out[coded_frame_bytes]) {
  code_frame(channel, frame, out);
}

void encode_frame(EncoderChannel& channel, double frame[frame_length], uint8_t out[coded_frame_bytes],
                  AdaptiveSearchTrace& trace) {
  code_frame(channel, frame, out, trace);
}

}  // namespace g7231
