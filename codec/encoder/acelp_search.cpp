#include "codec/encoder/acelp_search.h"

#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"
#include "codec/common/rates.h"
#include "codec/common/vector_path.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

constexpr int track_count = 4;
constexpr int track_positions = 8;  // m = 0..7
constexpr int track_spacing = 8;    // position = 2 k + 8 m + grid
constexpr int track_offset = 2;
constexpr int pair_count = acelp_vector_length / 2;  // sign pairs (2q, 2q + 1)
constexpr int signed_pairs = subframe_length / 2;    // pairs 30 and 31 lie beyond the subframe: always +1
constexpr int code_bits_per_track = 3;
// Sharpening at a lag of this or more is not applied.
constexpr int sharpening_lag_limit = 58;
constexpr double threshold_weight = 0.5;  // thr = avg + 0.5 (max - avg)
constexpr double track_mean_weight = 1.0 / track_positions;

// First matrix entry of the block correlating tracks a < b; entries a = b give the diagonal block.
constexpr int block_start[track_count][track_count] = {
    {0, 32, 96, 160},
    {32, 8, 224, 288},
    {96, 224, 16, 352},
    {160, 288, 352, 24},
};

int position(int track, int m) { return track_offset * track + track_spacing * m; }

// Matrix entry of the grid-0 positions a and b (different tracks, or a = b).
int matrix_index(int a, int b) {
  const int track_a = (a / track_offset) % track_count;
  const int track_b = (b / track_offset) % track_count;
  const int m_a = a / track_spacing;
  const int m_b = b / track_spacing;
  if (track_a == track_b) return block_start[track_a][track_a] + m_a;
  if (track_a < track_b) return block_start[track_a][track_b] + track_positions * m_a + m_b;
  return block_start[track_b][track_a] + track_positions * m_b + m_a;
}

int diag(int track, int m) { return block_start[track][track] + m; }
int off(int track_a, int m_a, int track_b, int m_b) {
  return block_start[track_a][track_b] + track_positions * m_a + m_b;
}

// Echoes x at multiples of T with gains beta, beta^2, ... (in place, ascending).
void sharpen(double x[subframe_length], int T, double beta) {
  if (T >= sharpening_lag_limit) return;
  for (int n = T; n < subframe_length; ++n) x[n] = x[n] + beta * x[n - T];
}

// thr_g = avg_g + 0.5 (max_g - avg_g) over tracks 0 to 2 of the sign-adjusted correlations.
double grid_threshold(const double d[acelp_vector_length], int grid) {
  constexpr int threshold_tracks = 3;
  double max_sum = 0.0;
  double sum = 0.0;
  for (int k = 0; k < threshold_tracks; ++k) {
    double max = d[position(k, 0) + grid];
    for (int m = 0; m < track_positions; ++m) {
      const double x = d[position(k, m) + grid];
      sum = sum + x;
      if (x > max) max = x;
    }
    max_sum = max_sum + max;
  }
  const double avg = sum * track_mean_weight;
  return avg + threshold_weight * (max_sum - avg);
}

// Lane q of a block starting at lag L holds the lag L + q. A block's lags share the terms
// n < 57 - L; the last three terms, which only some of its lanes have, all read t[57..59].
// The blocks run in two groups of eight and seven, every block of a group using each broadcast
// response sample.
constexpr int filter_group_blocks = 8;
constexpr int filter_group_lags = filter_group_blocks * lane_count;
constexpr int filter_last_group_blocks = (subframe_length - filter_group_lags) / lane_count;
static_assert(subframe_length % lane_count == 0 && subframe_length <= 2 * filter_group_lags);
constexpr int filter_tail_terms = lane_count - 1;
constexpr int filter_tail_start = subframe_length - filter_tail_terms;  // 57

// The last three terms of every block: t[57 + s + q] in lane q where that lies in the
// subframe, and which lanes have the term.
struct FilterTail {
  Lanes t[filter_tail_terms];
  LaneMask live[filter_tail_terms];
};

// sum[k] += t[lag + 4 k + q + n] h[n] for n = from .. to - 1, for the first blocks of a group.
template <int blocks>
[[gnu::always_inline]] inline void accumulate_blocks(Lanes sum[], const double h[subframe_length],
                                                     const double t[subframe_length], int lag, int from, int to) {
  for (int n = from; n < to; ++n) {
    Lanes hn;
    broadcast_lanes(hn, h[n]);
    for (int k = 0; k < blocks; ++k) {
      Lanes tn;
      load_lanes(tn, t + lag + lane_count * k + n);
      sum[k] += tn * hn;
    }
  }
}

// The shared terms of the first blocks of a group from n = from on: all of them up to the
// last block's end, then the others.
template <int blocks>
[[gnu::always_inline]] inline void accumulate_shared(Lanes sum[], const double h[subframe_length],
                                                     const double t[subframe_length], int lag, int from) {
  const int to = filter_tail_start - (lag + lane_count * (blocks - 1));
  accumulate_blocks<blocks>(sum, h, t, lag, from, to);
  if constexpr (blocks > 1) accumulate_shared<blocks - 1>(sum, h, t, lag, to);
}

// d[lag ..] for the blocks of one group; each lane past its lag's last term adds -0.0 in
// the tail, which leaves every sum, signed zeros and NaN included, as it is.
template <int blocks>
[[gnu::always_inline]] inline void filter_group(const double h[subframe_length], const double t[subframe_length],
                                                const FilterTail& tail, int lag, double d[subframe_length]) {
  Lanes sum[blocks] = {};
  accumulate_shared<blocks>(sum, h, t, lag, 0);
  Lanes minus_zero;
  broadcast_lanes(minus_zero, -0.0);
  for (int k = 0; k < blocks; ++k) {
    const int end = filter_tail_start - (lag + lane_count * k);
    for (int s = 0; s < filter_tail_terms; ++s) {
      Lanes hn;
      broadcast_lanes(hn, h[end + s]);
      const Lanes term = tail.t[s] * hn;
      sum[k] += tail.live[s] ? term : minus_zero;
    }
    store_lanes(d + lag + lane_count * k, sum[k]);
  }
}

// d[i] = dot_product(t + i, h, 60 - i), every lane one ascending sum from 0.0.
[[gnu::always_inline]] inline void backward_filter_body(const double h[subframe_length],
                                                        const double t[subframe_length], double d[subframe_length]) {
  FilterTail tail;
  for (int s = 0; s < filter_tail_terms; ++s) {
    for (int q = 0; q < lane_count; ++q) {
      const bool live = filter_tail_start + s + q < subframe_length;
      tail.t[s][q] = live ? t[filter_tail_start + s + q] : 0.0;
      tail.live[s][q] = live ? -1 : 0;
    }
  }
  filter_group<filter_group_blocks>(h, t, tail, 0, d);
  filter_group<filter_last_group_blocks>(h, t, tail, filter_group_lags, d);
}

}  // namespace

void acelp_correlation_matrix(const double h[subframe_length], double matrix[acelp_matrix_size]) {
  // Along each line of constant difference delta, from the end of the subframe backwards, the
  // entry of (a, b) extends that of (a + 2, b + 2) by the products at n = 58 - b and 59 - b, so
  // every entry is the ascending sum over n from 0. Pairs reaching past the subframe stay 0.
  for (int delta = 0; delta < acelp_vector_length; delta += track_offset) {
    if (delta != 0 && delta % track_spacing == 0) continue;  // same-track pairs are never used
    double sum = 0.0;
    for (int a = acelp_vector_length - track_offset - delta; a >= 0; a -= track_offset) {
      const int b = a + delta;
      if (b < subframe_length) {
        const int n = subframe_length - 2 - b;
        sum = sum + h[n] * h[n + delta];
        sum = sum + h[n + 1] * h[n + 1 + delta];
      }
      matrix[matrix_index(a, b)] = sum;
    }
  }
}

G7231_VECTOR_PATHS(backward_filter, (const double h[subframe_length], const double t[subframe_length],
                                       double d[subframe_length]),
                   (h, t, d))

int acelp_pulse_search(double d[acelp_vector_length], double matrix[acelp_matrix_size],
                       const double h[subframe_length], double code_vector[subframe_length],
                       double filtered[subframe_length], int& grid_out, int& signs_out, int& budget) {
  for (int i = subframe_length; i < acelp_vector_length; ++i) d[i] = 0.0;

  // One sign per pair of positions, from their summed correlation; d becomes sign-adjusted.
  double sign[pair_count];
  for (int q = 0; q < pair_count; ++q) sign[q] = 1.0;
  for (int q = 0; q < signed_pairs; ++q) {
    if (d[2 * q] + d[2 * q + 1] >= 0.0) continue;
    sign[q] = -1.0;
    d[2 * q] = -d[2 * q];
    d[2 * q + 1] = -d[2 * q + 1];
  }

  const double thr_0 = grid_threshold(d, 0);
  const double thr_1 = grid_threshold(d, 1);
  const double thr = thr_1 > thr_0 ? thr_1 : thr_0;

  for (int ka = 0; ka < track_count; ++ka) {
    for (int kb = ka + 1; kb < track_count; ++kb) {
      for (int ma = 0; ma < track_positions; ++ma) {
        for (int mb = 0; mb < track_positions; ++mb) {
          const double factor = 2.0 * sign[position(ka, ma) / 2] * sign[position(kb, mb) / 2];
          const int i = off(ka, ma, kb, mb);
          matrix[i] = matrix[i] * factor;
        }
      }
    }
  }

  int left = budget + acelp_budget_per_frame;
  int best_m[track_count] = {0, 0, 0, 0};
  int best_grid = 0;
  double best_corr2 = 0.0;
  double best_energy = 1.0;
  bool exhausted = false;
  for (int m0 = 0; m0 < track_positions && !exhausted; ++m0) {
    const int i0 = position(0, m0);
    for (int m1 = 0; m1 < track_positions && !exhausted; ++m1) {
      const int i1 = position(1, m1);
      for (int m2 = 0; m2 < track_positions && !exhausted; ++m2) {
        const int i2 = position(2, m2);
        const double P0 = d[i0] + d[i1] + d[i2];
        const double P1 = d[i0 + 1] + d[i1 + 1] + d[i2 + 1];
        const int grid = P1 > P0 ? 1 : 0;
        const double P = grid == 1 ? P1 : P0;
        if (P <= thr) continue;

        const double E2 = matrix[diag(0, m0)] + matrix[diag(1, m1)] + matrix[diag(2, m2)] +
                          matrix[off(0, m0, 1, m1)] + matrix[off(0, m0, 2, m2)] + matrix[off(1, m1, 2, m2)];
        for (int m3 = 0; m3 < track_positions; ++m3) {
          const int i3 = position(3, m3);
          const double Q = P + d[i3 + grid];
          const double E = E2 + matrix[diag(3, m3)] + matrix[off(0, m0, 3, m3)] + matrix[off(1, m1, 3, m3)] +
                           matrix[off(2, m2, 3, m3)];
          const double Q2 = Q * Q;
          if (E * best_corr2 < best_energy * Q2) {
            best_corr2 = Q2;
            best_energy = E;
            best_m[0] = m0;
            best_m[1] = m1;
            best_m[2] = m2;
            best_m[3] = m3;
            best_grid = grid;
          }
        }
        --left;
        exhausted = left == 0;
      }
    }
  }
  budget = left;

  for (int n = 0; n < subframe_length; ++n) {
    code_vector[n] = 0.0;
    filtered[n] = 0.0;
  }
  int signs = 0;
  int code = 0;
  for (int k = 0; k < track_count; ++k) {
    const int i = position(k, best_m[k]);
    const double s = sign[i / 2];
    if (s > 0.0) signs |= 1 << k;
    code += best_m[k] << (code_bits_per_track * k);
    const int p = i + best_grid;
    if (p >= subframe_length) continue;
    code_vector[p] = s;
    for (int n = p; n < subframe_length; ++n) filtered[n] = filtered[n] + s * h[n - p];
  }
  grid_out = best_grid;
  signs_out = signs;
  return code;
}

int acelp_gain_quantize(const double t[subframe_length], const double filtered[subframe_length], double& gain_out) {
  const double num = dot_product(t, filtered, subframe_length);
  if (num <= 0.0) {
    gain_out = fcb_gain_table[0];
    return 0;
  }
  const double den = dot_product(filtered, filtered, subframe_length);
  const double q = den > min_divisor ? num / den : 0.0;
  int index = 0;
  double distance = std::fabs(q - fcb_gain_table[0]);
  for (int i = 1; i < fcb_gain_levels; ++i) {
    const double candidate = std::fabs(q - fcb_gain_table[i]);
    if (candidate < distance) {
      distance = candidate;
      index = i;
    }
  }
  gain_out = fcb_gain_table[index];
  return index;
}

int acelp_code_subframe(const double t[subframe_length], double h[subframe_length], int T,
                        double out[subframe_length], int& gain_index_out, int& grid_out, int& signs_out,
                        double beta, int& budget) {
  sharpen(h, T, beta);
  double matrix[acelp_matrix_size];
  acelp_correlation_matrix(h, matrix);
  double d[acelp_vector_length];
  backward_filter(fastest_vector_path(), h, t, d);

  double v[subframe_length];
  double y[subframe_length];
  const int code = acelp_pulse_search(d, matrix, h, v, y, grid_out, signs_out, budget);
  double gain = 0.0;
  gain_index_out = acelp_gain_quantize(t, y, gain);

  for (int n = 0; n < subframe_length; ++n) out[n] = gain * v[n];
  sharpen(out, T, beta);
  return code;
}

}  // namespace g7231
