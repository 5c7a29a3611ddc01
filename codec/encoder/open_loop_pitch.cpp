#include "codec/encoder/open_loop_pitch.h"

#include "codec/common/basic_ops.h"

namespace g7231 {

namespace {

constexpr int half_frame_length = 2 * subframe_length;  // samples correlated per lag
constexpr int far_lag_distance = 18;  // a lag this far beyond the best one must win by 4/3
constexpr double far_lag_margin = 0.25;  // gain_diff above 0.25 P^2 Eb: normalised gain above 4/3
constexpr int lag_count = max_pitch_lag - min_pitch_lag + 1;
constexpr int lag_block = 4;  // correlations formed side by side, each in its own ascending sum

// corr: out, corr[i] = dot_product(x, x - (min_pitch_lag + i), 120) for every lag.
// Independent sums run together for speed; each keeps its ascending order from 0.0.
void correlate_lags(double corr[lag_count], const double* x) {
  int i = 0;
  for (; i + lag_block <= lag_count; i += lag_block) {
    const double* y = x - (min_pitch_lag + i);
    double sum[lag_block] = {};
    for (int n = 0; n < half_frame_length; ++n) {
      for (int q = 0; q < lag_block; ++q) sum[q] += x[n] * y[n - q];
    }
    for (int q = 0; q < lag_block; ++q) corr[i + q] = sum[q];
  }
  for (; i < lag_count; ++i) corr[i] = dot_product(x, x - (min_pitch_lag + i), half_frame_length);
}

}  // namespace

int open_loop_pitch(const double buffer[frame_buffer_length], int start) {
  const double* x = buffer + start;
  const double* window = buffer + start - (min_pitch_lag - 1);
  double energy = dot_product(window, window, half_frame_length);

  int best_lag = min_pitch_lag;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  double correlations[lag_count];
  correlate_lags(correlations, x);
  for (int d = min_pitch_lag; d <= max_pitch_lag; ++d) {
    const double* y = buffer + start - d;
    // Slide the window energy by one sample; the recursion's rounding is intended.
    energy = energy - y[half_frame_length] * y[half_frame_length] + y[0] * y[0];
    const double corr = correlations[d - min_pitch_lag];
    if (energy > 0.0 && corr > 0.0) {
      const double corr2 = corr * corr;
      const double gain_diff = corr2 * best_energy - best_corr2 * energy;
      if (gain_diff > 0.0 &&
          (d - best_lag < far_lag_distance || gain_diff > far_lag_margin * corr2 * best_energy)) {
        best_lag = d;
        best_energy = energy;
        best_corr2 = corr2;
      }
    }
  }
  return best_lag;
}

}  // namespace g7231
