// Pitch taming: a bound on the error growth of the long-term predictor loop.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/table_set.h"

namespace g7231 {

// error: in, taming_error (5 zones); sine_detector: in, the tone flags; lo, hi: in,
// smallest and largest candidate lag. Returns 0..127; the pitch gain search opens
// more rows for larger values.
int taming_check(const double error[taming_zones], int16_t sine_detector, int lo, int hi);

// tables: in, the taming gains; error: in/out, taming_error (5 zones); base_lag,
// lag_offset, gain_index: in, the subframe's pitch parameters; rate: in, the rate
// whose gain codebook gain_index points into.
void taming_update(const TableSet& tables, double error[taming_zones], int base_lag, int lag_offset, int gain_index,
                   int rate);

}  // namespace g7231
