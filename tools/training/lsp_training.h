// Training of the three LSP band codebooks on the quantiser's own prediction
// residual, and the quantiser run with any set of codebooks.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "codec/common/dimensions.h"
#include "tools/training/lsp_codebook_rules.h"
#include "tools/training/envelope_distortion.h"
#include "tools/training/speech_corpus.h"
#include "tools/training/table_text.h"

namespace g7231::training {

inline constexpr int max_lsp_band_size = 4;

// The three band codebooks on the 1/128 grid (256 rows each, rows of 3, 3, 4).
struct LspCodebooks {
  std::vector<LspGridRow> band[lsp_band_count];
};

// The codebooks as the quantiser reads them: each value is the double of its
// 6-significant-digit text, exactly as in the compiled tables.
struct LspBookValues {
  double row[lsp_band_count][lsp_book_rows][max_lsp_band_size];
};

// file: in, a table data file holding lsp_cb_band0..2. Returns their rows.
LspCodebooks read_lsp_codebooks(const DataFile& file);

// file: in/out, the values of its lsp_cb_band0..2 are replaced by books (checked
// against their fixed rows and properties first).
void write_lsp_codebooks(DataFile& file, const LspCodebooks& books);

LspBookValues book_values(const LspCodebooks& books);

// The quantiser with the given books, computed as lsp_quantize and lsp_dequantize
// compute it. x: in, the vector entering the quantiser; prev_lsp: in, previous
// decoded vector; residual, weights: out, 10 values each (may be null);
// decoded: out, 10 values. Returns the 24-bit index.
int quantize_with_books(const LspBookValues& values, const double x[lpc_order], const double prev_lsp[lpc_order],
                        double residual[lpc_order], double weights[lpc_order], double decoded[lpc_order]);

// The LSP vectors the encoder's analysis forms for each frame of a recording.
struct LspTrack {
  std::vector<std::array<double, lpc_order>> lsp;  // lpc_to_lsp output
  std::vector<bool> converted;  // false where lpc_to_lsp found too few roots (it then copies prev_lsp)
  std::vector<bool> active;     // active speech, see speech_activity.h
};

// recording: in. Runs the encoder's high-pass filter, LPC analysis and LPC-to-LSP
// conversion from a freshly initialised encoder state.
LspTrack analyse_lsp_track(const Recording& recording);

// Distortion of the active frames of tracks, each quantised from a fresh
// predictor state (prev_lsp = lsp_dc) with the given books.
DistortionStats lsp_distortion(const std::vector<LspTrack>& tracks, const LspBookValues& values);

struct LspTrainingPlan {
  int passes;      // closed-loop passes: quantise the tracks with the current books, then retrain
  int iterations;  // assignment and centroid updates per pass
};

// tracks: in, training material (residuals are collected from active frames only);
// initial: in, starting codebooks; plan: in. Returns the trained codebooks: row 0,
// the listed rows and one row per range end (taken from initial) never move; the
// other rows move to the weighted centroid of their cells; empty or duplicate
// cells are re-seeded by splitting the most populated cell. Prints one line per pass.
LspCodebooks train_lsp_codebooks(const std::vector<LspTrack>& tracks, const LspCodebooks& initial,
                                 const LspTrainingPlan& plan);

}  // namespace g7231::training
