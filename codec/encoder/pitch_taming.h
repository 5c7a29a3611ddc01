// Pitch taming: a bound on the error growth of the long-term predictor loop.
#pragma once

namespace g7231 {

// lo, hi: in, smallest and largest candidate lag. Returns 0..127; the pitch gain
// search opens more rows for larger values.
int taming_check(int lo, int hi);

// base_lag, lag_offset, gain_index: in, the subframe's pitch parameters.
// Advances taming_error of encoder_state.
void taming_update(int base_lag, int lag_offset, int gain_index);

}  // namespace g7231
