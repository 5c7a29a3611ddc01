#include "codec/decoder/decoder_pipeline.h"

#include <algorithm>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/checks.h"
#include "codec/common/codec_state.h"
#include "codec/common/fixed_excitation.h"
#include "codec/common/frame_params.h"
#include "codec/common/lanes.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/vector_path.h"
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
void build_excitation(VectorPath path, const TableSet& tables, const FrameParams& params, int rate,
                      double buffer[frame_buffer_length]) {
  for (int s = 0; s < subframe_count; ++s) {
    const SubframeParams& sub = params.sub[s];
    const int base_lag = params.olp_lag[s / 2];
    double* current = buffer + history_length + subframe_length * s;
    double pitch[subframe_length];
    decode_fixed_excitation(tables, current, sub, base_lag, s, rate);
    decode_adaptive_excitation(path, tables, pitch, buffer + subframe_length * s, base_lag, sub.lag_offset,
                               sub.gain_index, rate);
    // Unrolled by four, so that fewer instructions go to the loop itself.
#pragma GCC unroll 4
    for (int n = 0; n < subframe_length; ++n) current[n] += pitch[n];
  }
}

static_assert(frame_length % lane_count == 0);

// frame: in/out, 240 excitation samples, limited to the 16-bit range. Most frames lie
// well inside it and are left as they are, which their largest magnitude (from 0.0, so
// that NaN, which clipping passes, never counts) shows; the others are clipped in a
// plain loop of independent samples, which the compiler runs in vector registers.
template <class Lanes>
[[gnu::always_inline]] inline void clip_frame_body(double frame[frame_length]) {
  Lanes largest = {};
  // Unrolled by four, so that the running maximum moves between registers without copies.
#pragma GCC unroll 4
  for (int i = 0; i < frame_length; i += lane_count) {
    Lanes x;
    load_lanes(x, frame + i);
    abs_lanes(x);
    keep_larger(largest, x);
  }
  Lanes limit;
  broadcast_lanes(limit, clip_above);  // the nearer of the two clipping edges
  if (!any_lane(largest > limit)) return;
  for (int i = 0; i < frame_length; ++i) frame[i] = clip_excitation(frame[i]);
}

G7231_LANE_PATHS(clip_frame, (double frame[frame_length]), (frame))

// Decodes a good active frame's excitation into out (pitch-postfiltered from the
// clipped excitation when the postfilter is on, else as decoded) and leaves the
// clipped excitation in buffer for the history.
void decode_good_excitation(VectorPath path, DecoderChannel& channel, const FrameParams& params,
                            double out[frame_length], double buffer[frame_buffer_length]) {
  DecoderState& st = channel.state;
  double* frame = buffer + history_length;

  build_excitation(path, *channel.tables, params, channel.rate, buffer);
  // The concealment lag is searched only when an erasure needs it, on this frame's
  // unclipped excitation; comfort noise takes its energy now.
  const double* span = buffer + frame_buffer_length - concealment_span;
  channel.cng.sid_gain = concealment_energy(span);
  std::copy(span, span + concealment_span, st.concealment_excitation);
  st.pending_lag = static_cast<int16_t>(params.olp_lag[1]);

  if (channel.postfilter_enabled) {
    PitchPostfilterParams pf[subframe_count];
    for (int s = 0; s < subframe_count; ++s) {
      pf[s] = pitch_postfilter_params(path, buffer, params.olp_lag[s / 2], s, channel.rate);
    }
    clip_frame(path, frame);
    for (int s = 0; s < subframe_count; ++s) pitch_postfilter_apply(out, buffer, pf[s], s);
  } else {
    std::copy(frame, frame + frame_length, out);
    clip_frame(path, frame);
  }
  std::copy(st.prev_lsp, st.prev_lsp + lpc_order, channel.cng.sid_lsp);
}

// Active frame, good or erased: envelope, excitation and the concealment state.
void decode_active(VectorPath path, DecoderChannel& channel, const FrameParams& params, double out[frame_length],
                   double lpc[subframe_count][lpc_order]) {
  DecoderState& st = channel.state;

  double lsp[lpc_order];
  lsp_dequantize(*channel.tables, lsp, st.prev_lsp, params.lsp_index, params.erased);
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
    decode_good_excitation(path, channel, params, out, buffer);
  } else {
    if (st.pending_lag != 0) {
      st.interp_index = find_concealment_lag(path, st.concealment_excitation, st.pending_lag);
      st.pending_lag = 0;
    }
    regenerate_excitation(out, buffer, st.interp_index, st.interp_gain, st.erasure_count, st.erasure_seed);
  }

  std::copy(buffer + frame_length, buffer + frame_buffer_length, st.excitation_history);
  channel.cng.cng_seed = cng_seed_start;
}

}  // namespace

void decode_frame(DecoderChannel& channel, double out[frame_length], const uint8_t bytes[coded_frame_bytes],
                  int16_t lost) {
  DecoderState& st = channel.state;
  CngDecoderState& cng = channel.cng;

  FrameType ftype = frame_untransmitted;
  FrameParams params = unpack_frame(bytes, ftype, channel.rate, lost);

  if (params.erased != 0) {
    if (cng.prev_ftype == frame_active) {
      ftype = frame_active;
      st.erasure_count = std::min(st.erasure_count + 1, erasure_limit);
    } else {
      ftype = frame_untransmitted;
    }
  } else if (ftype == frame_active) {
    st.erasure_count = 0;
  }

  G7231_ASSERT(ftype == frame_active || ftype == frame_sid || ftype == frame_untransmitted);
  G7231_ASSERT(st.erasure_count >= 0 && st.erasure_count <= erasure_limit);
  const VectorPath path = channel.vector_path;
  double lpc[subframe_count][lpc_order];
  if (ftype == frame_active) {
    decode_active(path, channel, params, out, lpc);
  } else {
    cng_decode(path, *channel.tables, cng, st, ftype, params, out, lpc, channel.rate);
  }
  cng.prev_ftype = ftype;

  for (int s = 0; s < subframe_count; ++s) {
    double* x = out + subframe_length * s;
    if (channel.postfilter_enabled) {
      const double energy = postfiltered_synthesis(path, st, x, lpc[s]);
      gain_scaling(path, st.pf_gain, x, energy);
    } else {
      synthesis_filter(path, x, lpc[s], st.synth_memory);
    }
  }
  G7231_ASSERT(finite_values(out, frame_length) && finite_values(st.excitation_history, history_length) &&
               finite_values(st.prev_lsp, lpc_order));
  G7231_ASSERT(finite_values(st.synth_memory, lpc_order) && finite_values(st.pf_fir_memory, lpc_order) &&
               finite_values(st.pf_iir_memory, lpc_order) && std::isfinite(st.pf_gain));
}

}  // namespace g7231
