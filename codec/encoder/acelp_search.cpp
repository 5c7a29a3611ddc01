#include "codec/encoder/acelp_search.h"

#include <cmath>
#include <cstdint>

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

constexpr int position(int track, int m) { return track_offset * track + track_spacing * m; }

// Matrix entry of the grid-0 positions a and b (different tracks, or a = b).
constexpr int matrix_index(int a, int b) {
  const int track_a = (a / track_offset) % track_count;
  const int track_b = (b / track_offset) % track_count;
  const int m_a = a / track_spacing;
  const int m_b = b / track_spacing;
  if (track_a == track_b) return block_start[track_a][track_a] + m_a;
  if (track_a < track_b) return block_start[track_a][track_b] + track_positions * m_a + m_b;
  return block_start[track_b][track_a] + track_positions * m_b + m_a;
}

constexpr int diag(int track, int m) { return block_start[track][track] + m; }
constexpr int off(int track_a, int m_a, int track_b, int m_b) {
  return block_start[track_a][track_b] + track_positions * m_a + m_b;
}

// The matrix is filled along lines of constant position difference delta = 2 l, from the end
// of the subframe backwards: entry j of line l holds (a, b) = (62 - delta - 2 j, 62 - 2 j).
// Lines whose difference is a nonzero multiple of 8 join a track with itself and are skipped.
constexpr int line_count = acelp_vector_length / track_offset;
struct LineEntries {
  int16_t index[line_count][line_count];  // matrix entry of step j on line l
};
constexpr LineEntries make_line_entries() {
  LineEntries lines{};
  for (int l = 0; l < line_count; ++l) {
    const int delta = track_offset * l;
    for (int j = 0; track_offset * j + delta < acelp_vector_length; ++j) {
      const int b = acelp_vector_length - track_offset - track_offset * j;
      lines.index[l][j] = static_cast<int16_t>(matrix_index(b - delta, b));
    }
  }
  return lines;
}
constexpr LineEntries line_entries = make_line_entries();
constexpr bool same_track_line(int l) { return l != 0 && (track_offset * l) % track_spacing == 0; }

// Echoes x at multiples of T with gains beta, beta^2, ... (in place, ascending).
void sharpen(double x[subframe_length], int T, double beta) {
  if (T >= sharpening_lag_limit) return;
  for (int n = T; n < subframe_length; ++n) x[n] = x[n] + beta * x[n - T];
}

// Lane q of a block starting at lag L holds the lag L + q. A block's lags share the terms
// n < 57 - L; the last three terms, which only some of its lanes have, all read t[57..59].
// The blocks run in groups, every block of a group using each broadcast response sample:
// two of eight and seven blocks, or, where a vector takes two registers, three of five (ten
// accumulators; groups of six, or of four, cost more).
template <class V>
constexpr int filter_group_blocks = registers_per_vector<V> == 2 ? 5 : 8;
static_assert(subframe_length % lane_count == 0);
constexpr int filter_tail_terms = lane_count - 1;
constexpr int filter_tail_start = subframe_length - filter_tail_terms;  // 57

// The last three terms of every block: t[57 + s + q] in lane q where that lies in the
// subframe, and which lanes have the term.
template <class Lanes>
struct FilterTail {
  Lanes t[filter_tail_terms];
  MaskOf<Lanes> live[filter_tail_terms];
};

// sum[k] += t[lag + 4 k + q + n] h[n] for n = from .. to - 1, for the first blocks of a group.
template <int blocks, class Lanes>
[[gnu::always_inline]] inline void accumulate_blocks(Lanes sum[], const double h[subframe_length],
                                                     const double t[subframe_length], int lag, int from, int to) {
#pragma GCC unroll 4
  for (int n = from; n < to; ++n) add_products<blocks>(sum, h[n], t + lag + n, lane_count);
}

// The shared terms of the first blocks of a group from n = from on: all of them up to the
// last block's end, then the others.
template <int blocks, class Lanes>
[[gnu::always_inline]] inline void accumulate_shared(Lanes sum[], const double h[subframe_length],
                                                     const double t[subframe_length], int lag, int from) {
  const int to = filter_tail_start - (lag + lane_count * (blocks - 1));
  accumulate_blocks<blocks>(sum, h, t, lag, from, to);
  if constexpr (blocks > 1) accumulate_shared<blocks - 1>(sum, h, t, lag, to);
}

// d[lag ..] for the blocks of one group; each lane past its lag's last term adds -0.0 in
// the tail, which leaves every sum, signed zeros and NaN included, as it is.
template <int blocks, class Lanes>
[[gnu::always_inline]] inline void filter_group(const double h[subframe_length], const double t[subframe_length],
                                                const FilterTail<Lanes>& tail, int lag, double d[subframe_length]) {
  Lanes sum[blocks] = {};
  accumulate_shared<blocks>(sum, h, t, lag, 0);
  Lanes minus_zero;
  broadcast_lanes(minus_zero, -0.0);
  for (int k = 0; k < blocks; ++k) {
    const int end = filter_tail_start - (lag + lane_count * k);
    for (int s = 0; s < filter_tail_terms; ++s) {
      Lanes hn;
      broadcast_lanes(hn, h[end + s]);
      Lanes term = minus_zero;
      take_lanes(term, tail.live[s], tail.t[s] * hn);
      sum[k] += term;
    }
    store_lanes(d + lag + lane_count * k, sum[k]);
  }
}

// The groups from lag on; the last takes the blocks that are left.
template <int lag, class Lanes>
[[gnu::always_inline]] inline void filter_groups(const double h[subframe_length], const double t[subframe_length],
                                                 const FilterTail<Lanes>& tail, double d[subframe_length]) {
  constexpr int blocks = filter_group_blocks<Lanes>;
  if constexpr (subframe_length - lag > blocks * lane_count) {
    filter_group<blocks>(h, t, tail, lag, d);
    filter_groups<lag + blocks * lane_count>(h, t, tail, d);
  } else {
    filter_group<(subframe_length - lag) / lane_count>(h, t, tail, lag, d);
  }
}

// d[i] = dot_product(t + i, h, 60 - i), every lane one ascending sum from 0.0.
template <class Lanes>
[[gnu::always_inline]] inline void backward_filter_body(const double h[subframe_length],
                                                        const double t[subframe_length], double d[subframe_length]) {
  FilterTail<Lanes> tail;
  Lanes lane, limit;
  lane_numbers(lane);
  for (int s = 0; s < filter_tail_terms; ++s) {
    const int n = filter_tail_start + s;
    broadcast_lanes(limit, subframe_length - n);
    tail.live[s] = lane < limit;
    make_lanes(tail.t[s], t[n], n + 1 < subframe_length ? t[n + 1] : 0.0, n + 2 < subframe_length ? t[n + 2] : 0.0,
               0.0);
  }
  filter_groups<0>(h, t, tail, d);
}

// The sign-adjusted correlations and pulse signs by track: d[g][k][m] is d at position
// 2 k + 8 m + g, sign[k][m] the sign of the pair holding 2 k + 8 m; max[g][k] is the largest
// d[g][k][m]. finite is true only when every d is finite (it may be false for large finite
// values: it only lets the search pass over branches, which it then explores instead).
struct SearchTracks {
  alignas(32) double d[2][track_count][track_positions];
  double sign[track_count][track_positions];
  double max[2][track_count];
  bool finite;
};

// One sign per pair of positions, +1 when the pair's summed correlation is at or above 0 (a NaN
// sum gives -1); positions 60..63 hold 0. The maxima are taken in any order: they only serve
// where every d is finite, and a threshold whose sum is finite, where only the sign of a zero
// maximum can differ, which no comparison tells apart.
template <class Lanes>
[[gnu::always_inline]] inline void gather_tracks_body(const double d[subframe_length], SearchTracks& tracks) {
  Lanes zero = {}, one, two, sums = {}, max[2][track_count];
  broadcast_lanes(one, 1.0);
  broadcast_lanes(two, 2.0);
#pragma GCC unroll track_positions
  for (int m0 = 0; m0 < track_positions; m0 += lane_count) {
#pragma GCC unroll track_count
    for (int k0 = 0; k0 < track_count; k0 += 2) {
      // Row r holds the positions 2 k0 + 8 (m0 + r) .. + 3: tracks k0, k0 + 1 on both grids.
      Lanes rows[lane_count] = {};
      for (int r = 0; r < lane_count; ++r) {
        const int i = position(k0, m0 + r);
        if (i < subframe_length) load_lanes(rows[r], d + i);
      }
      transpose_lanes(rows);  // rows[2 j + g]: track k0 + j on grid g at m0 .. m0 + 3
      for (int j = 0; j < 2; ++j) {
        const int k = k0 + j;
        const Lanes pair = rows[2 * j] + rows[2 * j + 1];
        sums += pair;
        Lanes twice = zero;
        take_lanes(twice, zero <= pair, two);
        const Lanes sign = twice - one;
        store_lanes(tracks.sign[k] + m0, sign);
        for (int g = 0; g < 2; ++g) {
          // x * -1 is -x, but for the sign bit of a NaN, which reaches no result.
          const Lanes x = rows[2 * j + g] * sign;
          store_lanes(tracks.d[g][k] + m0, x);
          if (m0 == 0) {
            max[g][k] = x;
          } else {
            keep_larger(max[g][k], x);
          }
        }
      }
    }
  }
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < track_count; ++k) {
      Lanes v;
      swap_lane_pairs(v, max[g][k]);
      keep_larger(v, max[g][k]);
      Lanes w;
      swap_neighbour_lanes(w, v);
      keep_larger(w, v);
      tracks.max[g][k] = w[0];
    }
  }
  // A sum of every pair is infinite or NaN when some d is.
  Lanes v;
  swap_lane_pairs(v, sums);
  v += sums;
  Lanes w;
  swap_neighbour_lanes(w, v);
  w += v;
  tracks.finite = std::isfinite(w[0]);
}

G7231_LANE_PATHS(gather_tracks, (const double d[subframe_length], SearchTracks& tracks), (d, tracks))

// thr_g = avg_g + 0.5 (max_g - avg_g) over tracks 0 to 2 of the sign-adjusted correlations.
double grid_threshold(const SearchTracks& tracks, int grid) {
  constexpr int threshold_tracks = 3;
  double max_sum = 0.0;
  double sum = 0.0;
  for (int k = 0; k < threshold_tracks; ++k) {
    for (int m = 0; m < track_positions; ++m) sum = sum + tracks.d[grid][k][m];
    max_sum = max_sum + tracks.max[grid][k];
  }
  const double avg = sum * track_mean_weight;
  return avg + threshold_weight * (max_sum - avg);
}

struct BestPulses {
  int m[track_count] = {0, 0, 0, 0};
  int grid = 0;
  double corr2 = 0.0;
  double energy = 1.0;
};

static_assert(track_positions % lane_count == 0);

// matrix: in/out, every off-diagonal entry multiplied by 2 s(a) s(b); the positions of the
// second track of a block lie side by side in lanes. Signs are +-1, so 2 s(a) s(b) is 2 s(b)
// or its negation, exactly: a row takes one of the two by s(a).
template <class Lanes>
[[gnu::always_inline]] inline void adjust_signs(double matrix[acelp_matrix_size], const SearchTracks& tracks) {
  constexpr int row_vectors = track_positions / lane_count;
  Lanes two;
  broadcast_lanes(two, 2.0);
  for (int kb = 1; kb < track_count; ++kb) {
    Lanes factors[2][row_vectors];  // 2 s(b), then -2 s(b)
    for (int v = 0; v < row_vectors; ++v) {
      Lanes sb;
      load_lanes(sb, tracks.sign[kb] + lane_count * v);
      factors[0][v] = two * sb;
      factors[1][v] = -factors[0][v];
    }
    for (int ka = 0; ka < kb; ++ka) {
      for (int ma = 0; ma < track_positions; ++ma) {
        double* row = matrix + off(ka, ma, kb, 0);
        auto scale = [row](const Lanes factor[row_vectors]) __attribute__((always_inline)) {
          for (int v = 0; v < row_vectors; ++v) {
            Lanes entries;
            load_aligned_lanes(entries, row + lane_count * v);
            store_lanes(row + lane_count * v, entries * factor[v]);
          }
        };
        // A branch rather than a computed address: cheaper than selecting the factors.
        if (tracks.sign[ka][ma] < 0.0) {
          scale(factors[1]);
        } else {
          scale(factors[0]);
        }
      }
    }
  }
}

// The best candidate so far, also in every lane of best_corr2 and best_energy for the lane tests.
template <class Lanes>
struct BestLanes {
  Lanes corr2;
  Lanes energy;
};

// The partial pulse set (m0, m1, m2) on grid g with correlation P and energy E2, and the rows
// of its matrix entries with track 3.
struct PartialSet {
  int m0, m1, m2, g;
  double P, E2;
  const double* row03;
  const double* row13;
  const double* row23;
};

// The eight candidates of track 3 that complete the set, one per lane; best is replaced by every
// candidate that beats it, in ascending m3. A candidate only wins over the best as it stands
// when its lane test passes, so when no lane passes against the best on entry, none would in
// order either, and the candidates are only replayed one by one when some lane passes.
template <class Lanes>
[[gnu::always_inline]] inline void try_last_track(BestPulses& best, BestLanes<Lanes>& lanes,
                                                  const double matrix[acelp_matrix_size], const SearchTracks& tracks,
                                                  const PartialSet& set) {
  const double* d3 = tracks.d[set.g][3];
  const double* diag3 = matrix + diag(3, 0);
  Lanes p, e2;
  broadcast_lanes(p, set.P);
  broadcast_lanes(e2, set.E2);
  MaskOf<Lanes> wins = {};
  Lanes difference[track_positions / lane_count];
  for (int q = 0; q < track_positions; q += lane_count) {
    Lanes d, e3, e03, e13, e23;
    load_aligned_lanes(d, d3 + q);
    load_aligned_lanes(e3, diag3 + q);
    load_aligned_lanes(e03, set.row03 + q);
    load_aligned_lanes(e13, set.row13 + q);
    load_aligned_lanes(e23, set.row23 + q);
    const Lanes Q = p + d;
    const Lanes E = e2 + e3 + e03 + e13 + e23;
    if constexpr (registers_per_vector<Lanes> == 1) {
      wins = wins | (E * lanes.corr2 < lanes.energy * (Q * Q));
    } else {
      difference[q / lane_count] = E * lanes.corr2 - lanes.energy * (Q * Q);
    }
  }
  if constexpr (registers_per_vector<Lanes> == 1) {
    // Folding the register's halves first takes fewer extractions of its words.
    const auto folded = __builtin_shufflevector(wins, wins, 0, 1) | __builtin_shufflevector(wins, wins, 2, 3);
    if ((folded[0] | folded[1]) == 0) return;
  } else {
    // On 128-bit registers, where compilers rebuild an OR of comparison masks word by word:
    // a < b makes a - b negative, with its sign bit set, and one movmskpd gathers those bits.
    // A NaN or -0.0 difference may carry the bit too, which only costs a replay.
    static_assert(track_positions / lane_count == 2);
    if (!any_sign_bit(difference[0], difference[1])) return;
  }
  for (int m3 = 0; m3 < track_positions; ++m3) {
    const double Q = set.P + d3[m3];
    const double E = set.E2 + diag3[m3] + set.row03[m3] + set.row13[m3] + set.row23[m3];
    const double Q2 = Q * Q;
    if (E * best.corr2 < best.energy * Q2) {
      best.corr2 = Q2;
      best.energy = E;
      best.m[0] = set.m0;
      best.m[1] = set.m1;
      best.m[2] = set.m2;
      best.m[3] = m3;
      best.grid = set.g;
    }
  }
  broadcast_lanes(lanes.corr2, best.corr2);
  broadcast_lanes(lanes.energy, best.energy);
}

// best: in/out; budget: in/out, units left (0 when the search was cut short); matrix: in/out,
// an AcelpMatrix's entries, plain correlations on entry, sign-adjusted on return; tracks: in;
// thr: in, the threshold.
// Depth-first over tracks 0 to 2 with the partial correlations of track 2 in lanes; each set
// above the threshold is completed on track 3 and spends one unit. Rounding never lowers a
// sum when an addend grows, so with finite correlations no set of an m0, or of an (m0, m1),
// passes when the largest values of the later tracks added to it stay at or below thr on
// both grids: such branches are passed over whole, as the search would pass every set in them.
template <class Lanes>
[[gnu::always_inline]] inline void search_pulses_body(BestPulses& best, int& budget, double matrix[acelp_matrix_size],
                                                      const SearchTracks& tracks, double thr) {
  adjust_signs<Lanes>(matrix, tracks);
  BestLanes<Lanes> lanes;
  broadcast_lanes(lanes.corr2, best.corr2);
  broadcast_lanes(lanes.energy, best.energy);
  Lanes threshold;
  broadcast_lanes(threshold, thr);
  const double* diag2 = matrix + diag(2, 0);
  int left = budget;  // a local, which no store through best can change
  for (int m0 = 0; m0 < track_positions; ++m0) {
    if (tracks.finite && (tracks.d[0][0][m0] + tracks.max[0][1]) + tracks.max[0][2] <= thr &&
        (tracks.d[1][0][m0] + tracks.max[1][1]) + tracks.max[1][2] <= thr) {
      continue;
    }
    const double* row02 = matrix + off(0, m0, 2, 0);
    for (int m1 = 0; m1 < track_positions; ++m1) {
      const double* row12 = matrix + off(1, m1, 2, 0);
      const double sum0 = tracks.d[0][0][m0] + tracks.d[0][1][m1];
      const double sum1 = tracks.d[1][0][m0] + tracks.d[1][1][m1];
      if (tracks.finite && sum0 + tracks.max[0][2] <= thr && sum1 + tracks.max[1][2] <= thr) continue;
      PartialSet set{m0, m1, 0, 0, 0.0, 0.0, matrix + off(0, m0, 3, 0), matrix + off(1, m1, 3, 0), nullptr};
      Lanes a0, a1;
      broadcast_lanes(a0, sum0);
      broadcast_lanes(a1, sum1);
      const double E01 = matrix[diag(0, m0)] + matrix[diag(1, m1)];
      const double e01 = matrix[off(0, m0, 1, m1)];
#pragma GCC unroll 2
      for (int q = 0; q < track_positions; q += lane_count) {
        Lanes d0, d1;
        load_lanes(d0, tracks.d[0][2] + q);
        load_lanes(d1, tracks.d[1][2] + q);
        const Lanes P0 = a0 + d0;
        const Lanes P1 = a1 + d1;
        Lanes P = P0;
        keep_larger(P, P1);  // the odd grid only where strictly larger
        const auto below = P <= threshold;
        // Completes the set of the lane on track 3; false once the budget is spent.
        auto complete = [&](int lane, bool odd_lane) __attribute__((always_inline)) {
          const int m2 = q + lane;
          set.m2 = m2;
          set.g = odd_lane ? 1 : 0;
          set.P = P[lane];
          set.E2 = E01 + diag2[m2] + e01 + row02[m2] + row12[m2];
          set.row23 = matrix + off(2, m2, 3, 0);
          try_last_track(best, lanes, matrix, tracks, set);
          return --left != 0;
        };
        if constexpr (registers_per_vector<Lanes> == 1) {
          // The same fold, for the test of every lane.
          const auto folded = __builtin_shufflevector(below, below, 0, 1) & __builtin_shufflevector(below, below, 2, 3);
          if ((folded[0] & folded[1]) != 0) continue;
          const auto odd = P1 > P0;
          for (int lane = 0; lane < lane_count; ++lane) {
            if (below[lane] != 0) continue;
            if (!complete(lane, odd[lane] != 0)) {
              budget = 0;
              return;
            }
          }
        } else {
          // 128-bit registers test the lanes by their bits; with both groups of m2 and their
          // lanes unrolled, every m2 has its own copy of the completion, its lane a constant.
          const unsigned above = ~lane_bits(below) & ((1u << lane_count) - 1);
          if (above == 0) continue;
          const unsigned odd_lanes = lane_bits(P1 > P0);
#pragma GCC unroll 4
          for (int lane = 0; lane < lane_count; ++lane) {
            if ((above >> lane & 1u) == 0) continue;
            if (!complete(lane, (odd_lanes >> lane & 1u) != 0)) {
              budget = 0;
              return;
            }
          }
        }
      }
    }
  }
  budget = left;
}

G7231_LANE_PATHS(search_pulses,
                 (BestPulses & best, int& budget, double matrix[acelp_matrix_size], const SearchTracks& tracks,
                  double thr),
                 (best, budget, matrix, tracks, thr))

// Along each line, the entry of (a, b) extends that of (a + 2, b + 2) by the products at
// n = 58 - b and 59 - b, so every entry is the ascending sum over n from 0. The first two
// steps pair positions past the subframe (b = 62, 60) and stay 0. Lines l0 .. l0 + 3 run
// side by side, one per lane: at step j all read h[n] and h[n + 1] for the same n, times the
// even and odd samples l0 + q further on. A lane past its line's last step, or on a line
// joining a track with itself, computes on (over zeros past the subframe) unstored.
constexpr int correlation_outside_steps = (acelp_vector_length - subframe_length) / track_offset;
constexpr int correlation_padded_length = line_count + lane_count;
constexpr int correlation_groups = line_count / lane_count;  // unrolled, so that each store's test is constant
static_assert(line_count % lane_count == 0);

template <class Lanes>
[[gnu::always_inline]] inline void correlation_lines_body(const double h[subframe_length],
                                                          double matrix[acelp_matrix_size]) {
  double even[correlation_padded_length] = {}, odd[correlation_padded_length] = {};
  for (int i = 0; i < subframe_length / track_offset; ++i) {
    even[i] = h[track_offset * i];
    odd[i] = h[track_offset * i + 1];
  }
#pragma GCC unroll correlation_groups
  for (int l0 = 0; l0 < line_count; l0 += lane_count) {
    for (int q = 0; q < lane_count; ++q) {
      const int l = l0 + q;
      if (same_track_line(l)) continue;
      for (int j = 0; j < correlation_outside_steps && j < line_count - l; ++j) matrix[line_entries.index[l][j]] = 0.0;
    }
    Lanes sum = {};
    // Unrolled too: every entry is then stored to a constant address, with no table or bound test.
#pragma GCC unroll line_count
    for (int j = correlation_outside_steps; j < line_count - l0; ++j) {
      const int m = j - correlation_outside_steps;
      Lanes h0, h1, e, o;
      broadcast_lanes(h0, h[track_offset * m]);
      broadcast_lanes(h1, h[track_offset * m + 1]);
      load_lanes(e, even + m + l0);
      load_lanes(o, odd + m + l0);
      sum += h0 * e;
      sum += h1 * o;
      for (int q = 0; q < lane_count; ++q) {
        const int l = l0 + q;
        if (j < line_count - l && !same_track_line(l)) matrix[line_entries.index[l][j]] = sum[q];
      }
    }
  }
}

G7231_LANE_PATHS(correlation_lines, (const double h[subframe_length], double matrix[acelp_matrix_size]), (h, matrix))

// filtered[n]: the sum from 0.0 over the pulses in track order of s[k] h[n - p[k]], for
// n >= p[k]. Every lane reads h behind as many zeros as there are positions, so that a pulse's
// terms before its position, and all of those of a pulse past the subframe, are s[k] 0: a sum
// that starts at +0.0 never becomes -0.0, and adding a zero leaves any other value as it is.
template <class Lanes>
[[gnu::always_inline]] inline void filter_pulses_body(const double h[subframe_length], const int p[track_count],
                                                      const double s[track_count], double filtered[subframe_length]) {
  double padded[acelp_vector_length + subframe_length];
  const Lanes zero = {};
  for (int n = 0; n < acelp_vector_length; n += lane_count) store_lanes(padded + n, zero);
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes x;
    load_lanes(x, h + n);
    store_lanes(padded + acelp_vector_length + n, x);
  }
  Lanes sign[track_count];
  const double* from[track_count];
  for (int k = 0; k < track_count; ++k) {
    broadcast_lanes(sign[k], s[k]);
    from[k] = padded + acelp_vector_length - p[k];
  }
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes sum = {};
    for (int k = 0; k < track_count; ++k) {
      Lanes x;
      load_lanes(x, from[k] + n);
      sum += sign[k] * x;
    }
    store_lanes(filtered + n, sum);
  }
}

G7231_LANE_PATHS(filter_pulses,
                 (const double h[subframe_length], const int p[track_count], const double s[track_count],
                  double filtered[subframe_length]),
                 (h, p, s, filtered))

}  // namespace

void acelp_correlation_matrix(VectorPath path, const double h[subframe_length], AcelpMatrix& matrix) {
  correlation_lines(path, h, matrix.entry);
}

G7231_LANE_PATHS(backward_filter,
                 (const double h[subframe_length], const double t[subframe_length], double d[subframe_length]),
                 (h, t, d))

int acelp_pulse_search(VectorPath path, const double d[subframe_length], AcelpMatrix& matrix,
                       const double h[subframe_length], double code_vector[subframe_length],
                       double filtered[subframe_length], int& grid_out, int& signs_out, int& budget) {
  SearchTracks tracks;
  gather_tracks(path, d, tracks);
  const double thr_0 = grid_threshold(tracks, 0);
  const double thr_1 = grid_threshold(tracks, 1);
  const double thr = thr_1 > thr_0 ? thr_1 : thr_0;

  BestPulses best;
  int left = budget + acelp_budget_per_frame;
  search_pulses(path, best, left, matrix.entry, tracks, thr);
  budget = left;

  for (int n = 0; n < subframe_length; ++n) code_vector[n] = 0.0;
  int signs = 0;
  int code = 0;
  int p[track_count];
  double s[track_count];
  for (int k = 0; k < track_count; ++k) {
    p[k] = position(k, best.m[k]) + best.grid;
    s[k] = tracks.sign[k][best.m[k]];
    if (s[k] > 0.0) signs |= 1 << k;
    code += best.m[k] << (code_bits_per_track * k);
    if (p[k] < subframe_length) code_vector[p[k]] = s[k];
  }
  filter_pulses(path, h, p, s, filtered);
  grid_out = best.grid;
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

int acelp_code_subframe(VectorPath path, const double t[subframe_length], double h[subframe_length], int T,
                        double out[subframe_length], int& gain_index_out, int& grid_out, int& signs_out, double beta,
                        int& budget) {
  sharpen(h, T, beta);
  AcelpMatrix matrix;
  acelp_correlation_matrix(path, h, matrix);
  double d[subframe_length];
  backward_filter(path, h, t, d);

  double v[subframe_length];
  double y[subframe_length];
  const int code = acelp_pulse_search(path, d, matrix, h, v, y, grid_out, signs_out, budget);
  double gain = 0.0;
  gain_index_out = acelp_gain_quantize(t, y, gain);

  for (int n = 0; n < subframe_length; ++n) out[n] = gain * v[n];
  sharpen(out, T, beta);
  return code;
}

}  // namespace g7231
