#include "codec/encoder/harmonic_noise_shaping.h"

#include "codec/common/basic_ops.h"

namespace g7231 {

namespace {

constexpr int lag_spread = 3;               // lags olp - 3 .. olp + 3 are tried
constexpr double min_corr2_ratio = 0.375;   // squared normalised correlation needed for a gain
constexpr double max_gain = 0.3125;

}  // namespace

HarmonicParams harmonic_noise_params(const double buffer[frame_buffer_length], int start, int olp) {
  const double* x = buffer + start;
  const double energy = dot_product(x, x, subframe_length);

  int best = -1;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  double best_corr = 0.0;
  for (int i = 0; i <= 2 * lag_spread; ++i) {
    const double* y = buffer + start - (olp - lag_spread + i);
    const double corr = dot_product(x, y, subframe_length);
    const double lagged_energy = dot_product(y, y, subframe_length);
    if (lagged_energy <= 0.0 || corr <= 0.0) continue;
    const double corr2 = corr * corr;
    if (lagged_energy * best_corr2 < best_energy * corr2) {
      best = i;
      best_energy = lagged_energy;
      best_corr2 = corr2;
      best_corr = corr;
    }
  }

  if (best < 0) return HarmonicParams{olp, 0.0};
  HarmonicParams params{olp - lag_spread + best, 0.0};
  // best_energy > 0 here: only lags with a positive energy are accepted.
  if (best_corr2 > min_corr2_ratio * best_energy * energy) {
    params.gain = best_corr > best_energy ? max_gain : max_gain * best_corr / best_energy;
  }
  return params;
}

void harmonic_noise_filter(double frame[frame_length], const double buffer[frame_buffer_length], int offset,
                           const HarmonicParams& params) {
  const double* x = buffer + history_length + offset;
  for (int n = 0; n < subframe_length; ++n) frame[offset + n] = x[n] - params.gain * x[n - params.lag];
}

}  // namespace g7231
