#include "codec/silence/sid_gain.h"

#include "codec/common/checks.h"
#include "codec/tables/sid_gain_tables.h"

namespace g7231 {

namespace {

constexpr int16_t sid_gain_levels_per_segment = 16;
constexpr int16_t sid_gain_top_segment = 2;

// Binary search steps within a segment: 3 for the two lower segments (16 levels),
// 4 for the top one (32 levels).
constexpr int sid_gain_lower_steps = 3;
constexpr int sid_gain_top_steps = 4;

// Amplitude of level i of segment s: i * 2^(s+1) + sid_gain_base[s].
double segment_level(int s, int i) { return static_cast<double>(i) * static_cast<double>(2 << s) + sid_gain_base[s]; }

double squared_level(int s, int i) {
  const double t = segment_level(s, i);
  return t * t;
}

}  // namespace

int16_t sid_gain_quantize(const double* values, int16_t n) {
  double a;
  if (n == 0) {
    a = sid_gain_norm[0] * values[0];
  } else {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += values[k];
    a = sum * sid_gain_norm[n];
  }

  if (a >= sid_gain_thresholds[2]) return sid_gain_max_index;

  int s;
  int steps;
  if (a >= sid_gain_thresholds[1]) {
    s = 2;
    steps = sid_gain_top_steps;
  } else if (a >= sid_gain_thresholds[0]) {
    s = 1;
    steps = sid_gain_lower_steps;
  } else {
    s = 0;
    steps = sid_gain_lower_steps;
  }

  int i = 1 << steps;
  int step = 1 << (steps - 1);
  for (int k = 0; k < steps; ++k) {
    if (a >= squared_level(s, i)) {
      i += step;
    } else {
      i -= step;
    }
    step >>= 1;
  }

  // The search ends on an odd level; settle between it and the neighbour on a's side.
  // An exact tie goes to that neighbour.
  const double f = squared_level(s, i) - a;
  int chosen;
  if (f <= 0.0) {
    chosen = (f <= a - squared_level(s, i + 1)) ? i + 1 : i;
  } else {
    chosen = (f < a - squared_level(s, i - 1)) ? i : i - 1;
  }
  return static_cast<int16_t>(sid_gain_levels_per_segment * s + chosen);
}

double sid_gain_dequantize(int16_t index) {
  G7231_ASSERT(index >= 0 && index <= sid_gain_max_index);
  int s = index / sid_gain_levels_per_segment;
  if (s > sid_gain_top_segment) s = sid_gain_top_segment;
  const int i = index - sid_gain_levels_per_segment * s;
  return segment_level(s, i);
}

}  // namespace g7231
