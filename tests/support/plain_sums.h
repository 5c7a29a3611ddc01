// Plain scalar forms that the vector paths are checked against, bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace g7231::testing {

// Bits of x, with every NaN alike: nothing in the codec reads a NaN's sign or payload.
inline uint64_t value_bits(double x) { return std::isnan(x) ? ~uint64_t{0} : std::bit_cast<uint64_t>(x); }

// a[0] b[0] + a[1] b[1] + ... + a[count - 1] b[count - 1], added from 0.0 upwards.
inline double ascending_sum(const double* a, const double* b, int count) {
  double sum = 0.0;
  for (int n = 0; n < count; ++n) sum = sum + a[n] * b[n];
  return sum;
}

// x: out, count values spread over 2^-30 .. 2^30 in magnitude, both signs, so that any
// reordering of a sum shows in its bits.
inline void wide_range_values(double* x, int count, std::mt19937& rng) {
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int n = 0; n < count; ++n) x[n] = std::ldexp(mantissa(rng), exponent(rng));
}

}  // namespace g7231::testing
