// Training of the pitch gain codebooks and the tables derived from their taps.
#pragma once

#include <vector>

#include "codec/common/dimensions.h"
#include "tools/training/speech_corpus.h"

namespace g7231::training {

struct PitchTables {
  double cb85[pitch_cb85_rows][pitch_gain_row_length];
  double cb170[pitch_cb170_rows][pitch_gain_row_length];
  double taming85[pitch_cb85_rows];
  double taming170[pitch_cb170_rows];
  int sharpening_lag_offset[pitch_cb170_rows];
  double sharpening_gain[pitch_cb170_rows];
};

// recordings: in, training speech; tables: out, trained codebooks (rows ordered by
// ascending taming gain) with their taming gains and sharpening tables, keeping
// every fixed row and property of the tables.
void train_pitch_tables(const std::vector<Recording>& recordings, PitchTables& tables);

}  // namespace g7231::training
