// The taming gain of a pitch gain codebook row by rule: the peak over
// frequency of the magnitude of its tap filter, truncated to the 1/8192 grid.
// Rows 0 (0.125) and the top rows of both codebooks (listed slightly above the
// rule) are the only exceptions in the tables. Shared by the table generator
// and the pitch training.
#pragma once

#include "codec/table_files/table_rules.h"

namespace g7231::tools {

// taps: in, 5 values. The peak over w in [0, pi] of |sum_k taps[k] e^{-jwk}|.
double pitch_peak_gain(const double taps[pitch_taps]);

// taps: in, 5 taps in units of 1/16384. The taming gain by rule,
// floor(8192 * peak gain), in units of 1/8192; -1 when the peak lies too close
// to a grid boundary to decide.
long long taming_units(const long long taps[pitch_taps]);

}  // namespace g7231::tools
