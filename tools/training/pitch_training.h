// Training of the pitch gain codebooks and the tables derived from their taps.
#pragma once

#include <vector>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "tools/corpus/speech_corpus.h"

namespace g7231::tools {

struct PitchTables {
  double cb85[pitch_cb85_rows][pitch_gain_row_length];
  double cb170[pitch_cb170_rows][pitch_gain_row_length];
  double taming85[pitch_cb85_rows];
  double taming170[pitch_cb170_rows];
  int sharpening_lag_offset[pitch_cb170_rows];
  double sharpening_gain[pitch_cb170_rows];
};

// recordings: in, training speech, each subframe weighted with its recording's
// weight; coding: in, the table set the encoder codes with; tables: out,
// trained codebooks (rows ordered by ascending taming gain) with their taming
// gains and sharpening tables, keeping every fixed row and property of the
// tables. One closed-loop pass: the material comes from the encoder coding
// with coding, and the training starts from its pitch gain codebooks. Returns
// the pass's gain: the relative rise of the weighted mean criterion from those
// codebooks to the trained ones, on that material.
double train_pitch_tables(const std::vector<Recording>& recordings, const TableSet& coding, PitchTables& tables);

// tables: in/out, its pitch gain codebooks, taming gains and sharpening tables
// become those of pitch, its derived layouts made again.
void set_pitch_tables(TableSet& tables, const PitchTables& pitch);

}  // namespace g7231::tools
