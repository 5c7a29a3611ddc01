#include "tools/tables/pitch_taming_rule.h"

#include <algorithm>
#include <cmath>

namespace g7231::tools {
namespace {

// An interior peak closer than this (relative) to a grid boundary is undecidable.
constexpr double boundary_margin = 1e-9;

// Largest squared magnitude of sum_k t[k] e^{-jwk} over w in [0, pi]. With
// x = cos w the squared magnitude is a quartic in x; its maximum is taken over
// the two ends and the roots of the derivative, found by bracketing on a grid
// and bisection. `interior` tells whether the maximum lies inside (where it is
// approximate rather than exact).
double peak_square(const double t[pitch_taps], bool* interior) {
  double r[pitch_taps] = {};
  for (int m = 0; m < pitch_taps; ++m)
    for (int k = 0; k + m < pitch_taps; ++k) r[m] += t[k] * t[k + m];
  // |G|^2 = r0 + 2 sum r_m T_m(x), T_m the Chebyshev polynomials.
  const double c[5] = {r[0] - 2.0 * r[2] + 2.0 * r[4], 2.0 * r[1] - 6.0 * r[3], 4.0 * r[2] - 16.0 * r[4], 8.0 * r[3],
                       16.0 * r[4]};
  auto value = [&](double x) { return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0]; };
  auto slope = [&](double x) { return ((4.0 * c[4] * x + 3.0 * c[3]) * x + 2.0 * c[2]) * x + c[1]; };
  double dc = 0.0;
  double nyquist = 0.0;
  for (int k = 0; k < pitch_taps; ++k) {
    dc += t[k];
    nyquist += (k % 2 == 0) ? t[k] : -t[k];
  }
  double best = std::max(dc * dc, nyquist * nyquist);
  *interior = false;
  constexpr int brackets = 4096;
  constexpr int bisections = 200;
  for (int i = 0; i < brackets; ++i) {
    double lo = -1.0 + 2.0 * i / brackets;
    double hi = -1.0 + 2.0 * (i + 1) / brackets;
    if (!(slope(lo) > 0.0 && slope(hi) <= 0.0)) continue;  // a maximum lies where the slope turns negative
    for (int step = 0; step < bisections; ++step) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      if (slope(mid) > 0.0)
        lo = mid;
      else
        hi = mid;
    }
    const double v = std::max(value(lo), value(hi));
    if (v > best) {
      best = v;
      *interior = true;
    }
  }
  return best;
}

}  // namespace

double pitch_peak_gain(const double taps[pitch_taps]) {
  bool interior = false;
  return std::sqrt(peak_square(taps, &interior));
}

long long taming_units(const long long taps[pitch_taps]) {
  double t[pitch_taps];
  for (int k = 0; k < pitch_taps; ++k) t[k] = static_cast<double>(taps[k]);
  bool interior = false;
  const double p = peak_square(t, &interior);  // (16384 * peak)^2, so 8192 * peak = sqrt(p) / 2
  long long n = static_cast<long long>(std::sqrt(p) / 2.0);
  while (4.0 * static_cast<double>(n + 1) * static_cast<double>(n + 1) <= p) ++n;
  while (n > 0 && 4.0 * static_cast<double>(n) * static_cast<double>(n) > p) --n;
  if (interior) {
    const double lower = 4.0 * static_cast<double>(n) * static_cast<double>(n);
    const double upper = 4.0 * static_cast<double>(n + 1) * static_cast<double>(n + 1);
    if (std::min(p - lower, upper - p) < boundary_margin * p) return -1;
  }
  return n;
}

}  // namespace g7231::tools
