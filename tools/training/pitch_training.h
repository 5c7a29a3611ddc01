// Training of the pitch gain codebooks and the tables derived from their taps.
#pragma once

#include <vector>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "tools/corpus/speech_corpus.h"

namespace g7231::tools {

// recordings: in, training speech, each subframe weighted with its recording's
// weight; coding: in, the table set the encoder codes with; tables: out,
// trained codebooks (rows ordered by ascending taming gain) with their taming
// gains and sharpening tables, keeping every fixed row and property of the
// tables. One closed-loop pass: the material comes from the encoder coding
// with coding, and the training starts from its pitch gain codebooks. Returns
// the pass's gain: the relative rise of the weighted mean criterion from those
// codebooks to the trained ones, on that material.
double train_pitch_tables(const std::vector<Recording>& recordings, const TableSet& coding, PitchTables& tables);

// tables: in/out, its pitch tables become pitch, its derived layouts made again.
void set_pitch_tables(TableSet& tables, const PitchTables& pitch);

}  // namespace g7231::tools
