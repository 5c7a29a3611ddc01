// LSP spectral distortion of the encoder's quantiser on recordings: the LSP
// vectors the encoder's analysis forms for each frame, quantised and decoded
// as the encoder does, each compared with its decoded vector by
// envelope_distortion.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "tools/corpus/speech_corpus.h"
#include "tools/quality/envelope_distortion.h"

namespace g7231::tools {

// The encoder's quantiser with the LSP books of tables: lsp_quantize, then
// lsp_dequantize of its index. x: in, the vector entering the quantiser;
// prev_lsp: in, previous decoded vector; residual, weights: out, the search's
// residual and weights, 10 values each (may be null); decoded: out, 10 values.
// Returns the 24-bit index.
int quantize_lsp(const TableSet& tables, const double x[lpc_order], const double prev_lsp[lpc_order],
                 double residual[lpc_order], double weights[lpc_order], double decoded[lpc_order]);

// The LSP vectors the encoder's analysis forms for each frame of a recording.
struct LspTrack {
  std::vector<std::array<double, lpc_order>> lsp;  // lpc_to_lsp output
  std::vector<bool> converted;  // false where lpc_to_lsp found too few roots (it then copies prev_lsp)
  std::vector<bool> active;     // active speech, see speech_activity.h
  double weight = 1.0;          // training weight of each of its frames: the recording's weight times its lsp_weight
};

// recording: in. Runs the encoder's high-pass filter, LPC analysis and LPC-to-LSP
// conversion from a freshly initialised encoder state.
LspTrack analyse_lsp_track(const Recording& recording);

struct FrameDistortion {
  std::size_t frame;  // 240-sample frame of the recording, from 0
  double db;
};

// track: in; tables: in. Quantises the track's vectors with the LSP books of
// tables from a fresh predictor state (prev_lsp = lsp_dc), as the encoder
// without silence compression does (a frame whose conversion failed enters as
// the previous decoded vector), and returns the distortion of each active
// frame, in frame order.
std::vector<FrameDistortion> lsp_frame_distortions(const LspTrack& track, const TableSet& tables);

// The distortions of the active frames of tracks, as lsp_frame_distortions.
DistortionStats lsp_distortion(const std::vector<LspTrack>& tracks, const TableSet& tables);

}  // namespace g7231::tools
