#include "codec/encoder/open_loop_pitch.h"

#include "codec/common/basic_ops.h"

namespace g7231 {

namespace {

constexpr int half_frame_length = 2 * subframe_length;  // samples correlated per lag
constexpr int far_lag_distance = 18;  // a lag this far beyond the best one must win by 4/3
constexpr double far_lag_margin = 0.25;  // gain_diff above 0.25 P^2 Eb: normalised gain above 4/3

}  // namespace

int open_loop_pitch(const double buffer[frame_buffer_length], int start) {
  const double* x = buffer + start;
  const double* window = buffer + start - (min_pitch_lag - 1);
  double energy = dot_product(window, window, half_frame_length);

  int best_lag = min_pitch_lag;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  for (int d = min_pitch_lag; d <= max_pitch_lag; ++d) {
    const double* y = buffer + start - d;
    // Slide the window energy by one sample; the recursion's rounding is intended.
    energy = energy - y[half_frame_length] * y[half_frame_length] + y[0] * y[0];
    const double corr = dot_product(x, y, half_frame_length);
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
