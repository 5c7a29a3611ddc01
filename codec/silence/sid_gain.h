// SID gain quantiser and dequantiser (pseudo-logarithmic, 64 levels).
#pragma once

#include <cstdint>

namespace g7231 {

inline constexpr int16_t sid_gain_max_index = 63;  // the six bits of a SID frame's gain field

// values: in, n energies (n = 1..3), or one excitation energy with n = 0.
// Returns the index 0..63 whose squared level is nearest to the normalised mean.
int16_t sid_gain_quantize(const double* values, int16_t n);

// index: in, 0..63 (six bits). Returns the amplitude of the index.
double sid_gain_dequantize(int16_t index);

}  // namespace g7231
