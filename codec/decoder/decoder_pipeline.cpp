#include "codec/decoder/decoder_pipeline.h"

#include <algorithm>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/codec_state.h"
#include "codec/common/fixed_excitation.h"
#include "codec/common/frame_params.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/settings.h"
#include "codec/decoder/formant_postfilter.h"
#include "codec/decoder/frame_erasure.h"
#include "codec/decoder/pitch_postfilter.h"
#include "codec/decoder/synthesis_filter.h"
#include "codec/silence/cng_decoder.h"
#include "codec/silence/cng_excitation.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

// Rebuilds the excitation of a good active frame in buffer[145..384] from its
// fixed and adaptive contributions. Later subframes read the unclipped
// excitation of earlier ones through their history windows.
void build_excitation(const FrameParams& params, double buffer[frame_buffer_length]) {
  for (int s = 0; s < subframe_count; ++s) {
    const SubframeParams& sub = params.sub[s];
    const int base_lag = params.olp_lag[s / 2];
    double* current = buffer + history_length + subframe_length * s;
    double pitch[subframe_length];
    decode_fixed_excitation(current, sub, base_lag, s);
    decode_adaptive_excitation(pitch, buffer + subframe_length * s, base_lag, sub.lag_offset, sub.gain_index);
    for (int n = 0; n < subframe_length; ++n) current[n] += pitch[n];
  }
}

// Decodes a good active frame's excitation into out (pitch-postfiltered when
// enabled) and leaves the clipped excitation in buffer for the history.
void decode_good_excitation(const FrameParams& params, double out[frame_length],
                            double buffer[frame_buffer_length]) {
  DecoderState& st = decoder_state;
  double* frame = buffer + history_length;

  build_excitation(params, buffer);
  std::copy(frame, frame + frame_length, out);
  st.interp_index = find_concealment_lag(buffer, params.olp_lag[1], cng_decoder_state.sid_gain);

  PitchPostfilterParams pf[subframe_count];
  if (postfilter_enabled) {
    for (int s = 0; s < subframe_count; ++s) pf[s] = pitch_postfilter_params(buffer, params.olp_lag[s / 2], s);
  }
  for (int i = 0; i < frame_length; ++i) frame[i] = clip_excitation(frame[i]);
  if (postfilter_enabled) {
    for (int s = 0; s < subframe_count; ++s) pitch_postfilter_apply(out, buffer, pf[s], s);
  }
  std::copy(st.prev_lsp, st.prev_lsp + lpc_order, cng_decoder_state.sid_lsp);
}

// Active frame, good or erased: envelope, excitation and the concealment state.
void decode_active(const FrameParams& params, double out[frame_length],
                   double lpc[subframe_count][lpc_order]) {
  DecoderState& st = decoder_state;

  double lsp[lpc_order];
  lsp_dequantize(lsp, st.prev_lsp, params.lsp_index, params.erased);
  lsp_interpolate(lpc, lsp, st.prev_lsp);
  std::copy(lsp, lsp + lpc_order, st.prev_lsp);

  if (st.erasure_count == 0) {
    st.interp_gain = fcb_gain_table[(params.sub[2].fcb_gain_index + params.sub[3].fcb_gain_index) / 2];
  } else {
    st.interp_gain = st.interp_gain * erasure_attenuation;
  }

  double buffer[frame_buffer_length];
  std::copy(st.excitation_history, st.excitation_history + history_length, buffer);
  if (st.erasure_count == 0) {
    decode_good_excitation(params, out, buffer);
  } else {
    regenerate_excitation(out, buffer, st.interp_index, st.interp_gain, st.erasure_count, st.erasure_seed);
  }

  std::copy(buffer + frame_length, buffer + frame_buffer_length, st.excitation_history);
  cng_decoder_state.cng_seed = cng_seed_start;
}

}  // namespace

void decode_frame(double out[frame_length], const uint8_t bytes[coded_frame_bytes], int16_t lost) {
  DecoderState& st = decoder_state;

  FrameType ftype = frame_untransmitted;
  FrameParams params = unpack_frame(bytes, ftype, lost);

  if (params.erased != 0) {
    if (cng_decoder_state.prev_ftype == frame_active) {
      ftype = frame_active;
      st.erasure_count = std::min(st.erasure_count + 1, erasure_limit);
    } else {
      ftype = frame_untransmitted;
    }
  } else if (ftype == frame_active) {
    st.erasure_count = 0;
  }

  double lpc[subframe_count][lpc_order];
  if (ftype == frame_active) {
    decode_active(params, out, lpc);
  } else {
    cng_decode(ftype, params, out, lpc);
  }
  cng_decoder_state.prev_ftype = ftype;

  for (int s = 0; s < subframe_count; ++s) {
    double* x = out + subframe_length * s;
    synthesis_filter(x, lpc[s]);
    if (postfilter_enabled) {
      const double energy = formant_postfilter(x, lpc[s]);
      gain_scaling(x, energy);
    }
  }
}

}  // namespace g7231
