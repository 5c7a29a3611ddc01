// Training of the three LSP band codebooks on the encoder's own quantiser
// (tools/quality/lsp_distortion.h): its prediction residual, its weighted
// search, and the spectral distortion of what it decodes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "tools/corpus/speech_corpus.h"
#include "tools/quality/lsp_distortion.h"
#include "tools/tables/data_files.h"
#include "tools/tables/lsp_codebook_rules.h"

namespace g7231::tools {

inline constexpr int max_lsp_band_size = 4;

// The three band codebooks on the 1/128 grid (256 rows each, rows of 3, 3, 4).
struct LspCodebooks {
  std::vector<LspGridRow> band[lsp_band_count];
};

// file: in, a table data file holding lsp_cb_band0..2. Returns their rows.
LspCodebooks read_lsp_codebooks(const TableFile& file);

// file: in/out, the values of its lsp_cb_band0..2 are replaced by books (checked
// against their fixed rows and properties first).
void write_lsp_codebooks(TableFile& file, const LspCodebooks& books);

// tables: in/out, its three LSP band codebooks become books, each value the
// double of its 6-significant-digit text, as a compiled table holds it, and its
// derived layouts follow them.
void set_lsp_books(TableSet& tables, const LspCodebooks& books);

// The training weighs each frame's spectral distortion SD (estimated from
// distortion_sensitivity) with its track's weight and with SD^power, so that
// it minimises the weighted mean of SD^(2 + power): power 0 is the mean
// squared distortion, a larger power works harder on the frames that the
// quantiser serves worst.
struct LspTrainingPlan {
  int max_passes;  // closed-loop passes at most, the trial passes of both initialisations included
  double
      min_pass_gain;  // the passes end with the first whose iterations lower the objective by less than this fraction
  int iterations;     // assignment and centroid updates per pass
  double distortion_power;
  int trial_passes;  // passes each initialisation gets before the better one is kept
};

// tracks: in, training material (residuals are collected from active frames
// only, weighted by the track's weight); initial: in, the first of the
// starting codebooks and the source of the rows that never move; plan: in.
//
// Each pass quantises the tracks with the current books, the encoder's
// prediction from the previous decoded vector included, and runs the
// iterations on the residuals: every vector goes to the rows the encoder's
// weighted search picks, and every row that may move goes to the point that
// minimises the weighted distortion of its vectors (on the 1/128 grid, within
// the band's range); row 0, the listed rows and one row per range end (taken
// from initial) never move. An empty cell, or one whose point another row
// holds, is re-seeded by splitting the most populated cell.
//
// Two initialisations are tried for plan.trial_passes passes each: initial,
// and books grown by splitting on the residuals of initial (LBG: from one free
// row per band, the most populated cells split until every row is in use);
// the passes go on from the one with the lower objective. The result is the
// books of the lowest objective measured in closed loop. Prints one line per
// pass.
LspCodebooks train_lsp_codebooks(const std::vector<LspTrack>& tracks, const LspCodebooks& initial,
                                 const LspTrainingPlan& plan);

}  // namespace g7231::tools
