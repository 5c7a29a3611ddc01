#include "codec/encoder/open_loop_pitch.h"

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"
#include "codec/common/vector_path.h"

namespace g7231 {

namespace {

constexpr int half_frame_length = 2 * subframe_length;  // samples correlated per lag
constexpr int far_lag_distance = 18;                    // a lag this far beyond the best one must win by 4/3
constexpr double far_lag_margin = 0.25;                 // gain_diff above 0.25 P^2 Eb: normalised gain above 4/3
constexpr int lag_count = max_pitch_lag - min_pitch_lag + 1;

// Lags are correlated in blocks of block_vectors * 4 lanes sharing each broadcast of
// x[n] (eight vector registers' worth per block, half the accumulators for 128-bit
// halves); the last block reaches beyond max_pitch_lag (to lag 145, still inside the
// buffer for either half) and its extra lanes are dropped.
template <class V>
constexpr int block_vectors = 8 / registers_per_vector<V>;
constexpr int correlated_lags = (lag_count + 8 * lane_count - 1) / (8 * lane_count) * (8 * lane_count);
static_assert(min_pitch_lag + correlated_lags - 1 <= history_length, "the last block stays inside the buffer");

// corr: out, corr[i] = dot_product(x, x - (min_pitch_lag + i), 120) for i = 0..127.
// Each lane sums one lag in ascending order from 0.0.
template <class Lanes>
[[gnu::always_inline]] inline void correlate_lags_body(double corr[correlated_lags], const double* x) {
  constexpr int vectors = block_vectors<Lanes>;
  for (int i = 0; i < correlated_lags; i += vectors * lane_count) {
    // Lane q of vector v holds lag min_pitch_lag + i + 4 v + 3 - q: y[n + q - 4 v] is its sample for n.
    const double* y = x - (min_pitch_lag + i + lane_count - 1);
    Lanes sum[vectors] = {};
#pragma GCC unroll 4
    for (int n = 0; n < half_frame_length; ++n) add_products<vectors>(sum, x[n], y + n, -lane_count);
    for (int v = 0; v < vectors; ++v) {
      for (int q = 0; q < lane_count; ++q) corr[i + lane_count * v + q] = sum[v][lane_count - 1 - q];
    }
  }
}

G7231_LANE_PATHS(correlate_lags, (double corr[correlated_lags], const double* x), (corr, x))

}  // namespace

int open_loop_pitch(VectorPath path, const double buffer[frame_buffer_length], int start) {
  const double* x = buffer + start;
  const double* window = buffer + start - (min_pitch_lag - 1);
  double energy = dot_product(window, window, half_frame_length);

  int best_lag = min_pitch_lag;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  double correlations[correlated_lags];
  correlate_lags(path, correlations, x);
  for (int d = min_pitch_lag; d <= max_pitch_lag; ++d) {
    const double* y = buffer + start - d;
    // Slide the window energy by one sample; the recursion's rounding is intended.
    energy = energy - y[half_frame_length] * y[half_frame_length] + y[0] * y[0];
    const double corr = correlations[d - min_pitch_lag];
    if (energy > 0.0 && corr > 0.0) {
      const double corr2 = corr * corr;
      const double gain_diff = corr2 * best_energy - best_corr2 * energy;
      if (gain_diff > 0.0 && (d - best_lag < far_lag_distance || gain_diff > far_lag_margin * corr2 * best_energy)) {
        best_lag = d;
        best_energy = energy;
        best_corr2 = corr2;
      }
    }
  }
  return best_lag;
}

}  // namespace g7231
