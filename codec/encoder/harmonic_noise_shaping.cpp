#include "codec/encoder/harmonic_noise_shaping.h"

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"

namespace g7231 {

namespace {

constexpr int lag_spread = 3;  // lags olp - 3 .. olp + 3 are tried
constexpr int lag_count = 2 * lag_spread + 1;
constexpr double min_corr2_ratio = 0.375;  // squared normalised correlation needed for a gain
constexpr double max_gain = 0.3125;

// Two lane vectors cover the seven lags: lags 0..3 and lags 3..6 (lag 3 twice).
constexpr int second_block = lag_count - lane_count;

// corr, energy: out, for lag index i (lag olp - 3 + i) dot_product(x, y, 60) and
// dot_product(y, y, 60) with y = x - (olp - 3 + i); x: in, the subframe in the buffer.
// Each lane sums one lag in ascending order from 0.0.
template <class Lanes>
[[gnu::always_inline]] inline void correlate_lags_body(double corr[lag_count], double energy[lag_count],
                                                       const double* x, int olp) {
  // Lane q of the vector of block b holds lag index b + 3 - q: y[b][n + q] is its sample for n.
  const double* y[2] = {x - olp, x - olp - second_block};
  Lanes corr_sum[2] = {};
  Lanes energy_sum[2] = {};
#pragma GCC unroll 4
  for (int n = 0; n < subframe_length; ++n) {
    Lanes xn;
    broadcast_lanes(xn, x[n]);
    for (int b = 0; b < 2; ++b) {
      Lanes yn;
      load_lanes(yn, y[b] + n);
      corr_sum[b] += xn * yn;
      energy_sum[b] += yn * yn;
    }
  }
  for (int b = 0; b < 2; ++b) {
    for (int q = 0; q < lane_count; ++q) {
      corr[b * second_block + lane_count - 1 - q] = corr_sum[b][q];
      energy[b * second_block + lane_count - 1 - q] = energy_sum[b][q];
    }
  }
}

G7231_LANE_PATHS(correlate_lags, (double corr[lag_count], double energy[lag_count], const double* x, int olp),
                 (corr, energy, x, olp))

}  // namespace

HarmonicParams harmonic_noise_params(VectorPath path, const double buffer[frame_buffer_length], int start, int olp) {
  const double* x = buffer + start;
  const double energy = dot_product(x, x, subframe_length);
  double corrs[lag_count];
  double lagged_energies[lag_count];
  correlate_lags(path, corrs, lagged_energies, x, olp);

  int best = -1;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  double best_corr = 0.0;
  for (int i = 0; i < lag_count; ++i) {
    const double corr = corrs[i];
    const double lagged_energy = lagged_energies[i];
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
