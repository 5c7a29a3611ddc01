/*
 * Replays the encoder's LSP path over recordings and measures how far quantisation moves the
 * envelope of each active frame. Analysis takes no table set, so one track can be measured against
 * several sets of LSP books. Measuring must go through a track in frame order, because each
 * decoded vector is the predictor's input for the next frame.
 */
#include "tools/quality/lsp_distortion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/common/codec_state.h"
#include "codec/common/lpc_to_lsp.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/common/vector_path.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/encoder/lpc_analysis.h"
#include "codec/tables/lsp_tables.h"
#include "tools/corpus/speech_activity.h"

namespace g7231::tools {

int quantize_lsp(const TableSet& tables, const double x[lpc_order], const double prev_lsp[lpc_order],
                 double residual[lpc_order], double weights[lpc_order], double decoded[lpc_order]) {
  double e[lpc_order];
  // The search overwrites its input with the residual, so it gets a copy and x stays intact for
  // the weights.
  std::copy(x, x + lpc_order, e);
  const int index = lsp_quantize(fastest_vector_path(), tables, e, prev_lsp);
  if (residual != nullptr) std::copy(e, e + lpc_order, residual);
  if (weights != nullptr) lsp_weights(x, weights);
  lsp_dequantize(tables, decoded, prev_lsp, index, 0);
  return index;
}

LspTrack analyse_lsp_track(const Recording& recording) {
  EncoderState st;
  init_encoder(st);
  LspTrack track;
  track.active = active_speech_frames(recording.samples);
  track.weight = recording.weight * recording.lsp_weight;
  // A failed conversion copies prev_lsp; NaN marks it, since real LSPs are finite.
  double failure_mark[lpc_order];
  std::fill(failure_mark, failure_mark + lpc_order, std::numeric_limits<double>::quiet_NaN());
  // Each entry of active must stand for a whole frame: f = 2 reads samples 480 to 719.
  for (std::size_t f = 0; f < track.active.size(); ++f) {
    double frame[frame_length];
    std::copy(recording.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length),
              recording.samples.begin() + static_cast<std::ptrdiff_t>((f + 1) * frame_length), frame);
    highpass_filter(st, frame);
    double lpc[subframe_count][lpc_order];
    double acf[subframe_count * acf_length];
    lpc_analysis(fastest_vector_path(), lpc, acf, st.lpc_history, frame, st.sine_detector);
    std::array<double, lpc_order> lsp;
    lpc_to_lsp(fastest_vector_path(), lsp.data(), lpc[subframe_count - 1], failure_mark);
    track.lsp.push_back(lsp);
    track.converted.push_back(!std::isnan(lsp[0]));
    shift_lookahead(st.lpc_history, frame);
  }
  return track;
}

std::vector<FrameDistortion> lsp_frame_distortions(const LspTrack& track, const TableSet& tables) {
  std::vector<FrameDistortion> distortions;
  double prev[lpc_order];
  std::copy(lsp_dc, lsp_dc + lpc_order, prev);
  for (std::size_t f = 0; f < track.lsp.size(); ++f) {
    // A failed frame holds NaN in the track, which must not reach the quantiser or the predictor.
    const double* x = track.converted[f] ? track.lsp[f].data() : prev;
    double decoded[lpc_order];
    quantize_lsp(tables, x, prev, nullptr, nullptr, decoded);
    // x may point to prev, so the distortion is taken before prev is overwritten; inactive frames
    // are still quantised to keep the predictor in step.
    if (track.active[f]) distortions.push_back({f, envelope_distortion(x, decoded)});
    std::copy(decoded, decoded + lpc_order, prev);
  }
  return distortions;
}

DistortionStats lsp_distortion(const std::vector<LspTrack>& tracks, const TableSet& tables) {
  DistortionStats stats;
  // Each active frame counts once here, whatever its track's weight.
  for (const LspTrack& track : tracks)
    for (const FrameDistortion& frame : lsp_frame_distortions(track, tables)) add_distortion(stats, frame.db);
  return stats;
}

}  // namespace g7231::tools
