// Small operations shared by the encoder and the decoder.
#pragma once

#include <cstdint>

namespace g7231 {

// Sum of a[i]*b[i] for i = 0..n-1, accumulated from 0.0 in ascending order.
// Every energy and correlation of the codec is formed this way. Inline, since
// most calls are short (10 to 60 terms) and sit in inner loops. Unrolled by four, so
// that fewer instructions go to the loop itself; the sum is formed as before.
inline double dot_product(const double* a, const double* b, int n) {
  double sum = 0.0;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// 16-bit generator: seed <- seed*521 + 259 (mod 2^16, two's complement); returns the new seed.
int16_t rand_next(int16_t& seed);

// (n * (rand_next(seed) & 0x7fff)) >> 15, a value in 0..n-1 for 1 <= n <= 32767.
int rand_range(int16_t n, int16_t& seed);

// The 16-bit range, and the edges beyond which a value is clipped to it: half a step
// inside each end, so that clipping never moves a value by more than rounding would.
inline constexpr double sample_min = -32768.0;
inline constexpr double sample_max = 32767.0;
inline constexpr double clip_below = sample_min + 0.5;
inline constexpr double clip_above = sample_max - 0.5;

// Limits an excitation sample to the 16-bit range: below -32767.5 gives -32768,
// above 32766.5 gives 32767, anything else (NaN included) passes unchanged.
inline double clip_excitation(double x) {
  if (x < clip_below) return sample_min;
  if (x > clip_above) return sample_max;
  return x;
}

}  // namespace g7231
