#include "codec/encoder/adaptive_codebook_search.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/lanes.h"
#include "codec/encoder/pitch_taming.h"

namespace g7231 {

namespace {

constexpr int even_candidates = 3;                    // lags b - 1 .. b + 1
constexpr int odd_candidates = max_pitch_candidates;  // lags b - 1 .. b + 2
constexpr int max_even_base_lag = 140;
constexpr int last_tap = pitch_taps - 1;
static_assert(max_pitch_candidates == lane_count, "one candidate lag per lane");

// Lags from this one on read the history without repeating it.
constexpr int unrepeated_lag = pitch_residual_length - 2;

// Row limits opened by a taming value t: min(step * t + floor, size).
constexpr int cb85_floor = 51;
constexpr int cb85_step = 4;
constexpr int cb170_floor = 93;
constexpr int cb170_step = 8;

// Layout of a candidate's correlation vector, matching a codebook row
// (dimensions.h): <target, Fi>, then 0.5 <Fi, Fi>, then <Fj, Fi> for each tap pair (i, j).
constexpr int target_corr_first = 0;
constexpr int energy_first = pitch_row_squares;
constexpr int cross_first = pitch_row_products;
constexpr int cross_pairs = pitch_tap_pair_count;

// residual: out, 64 entries, lane k the pitch residual of lag first_lag + k;
// history: in, excitation_history; first_lag: in, 17..140.
template <class Lanes>
[[gnu::always_inline]] inline void residual_lanes_body(LaneStore residual[pitch_residual_length],
                                                       const double history[history_length], int first_lag) {
  if (first_lag >= unrepeated_lag) {
    // Lane k reads history[143 - first_lag - k + m]: four neighbours in reverse order.
    const double* window = history + history_length - 2 - first_lag - (lane_count - 1);
    for (int m = 0; m < pitch_residual_length; ++m) {
      Lanes v, reversed;
      load_lanes(v, window + m);
      reverse_lanes(reversed, v);
      store_lanes(residual[m], reversed);
    }
    return;
  }
  double r[lane_count][pitch_residual_length];
  for (int k = 0; k < lane_count; ++k) build_pitch_residual(r[k], history, first_lag + k);
  // Four residual entries at a time, turned from one lag per row to one lag per lane.
  for (int m0 = 0; m0 < pitch_residual_length; m0 += lane_count) {
    Lanes rows[lane_count];
#pragma GCC unroll lane_count
    for (int k = 0; k < lane_count; ++k) load_lanes(rows[k], r[k] + m0);
    transpose_lanes(rows);
#pragma GCC unroll lane_count
    for (int c = 0; c < lane_count; ++c) store_lanes(residual[m0 + c], rows[c]);
  }
}

G7231_LANE_PATHS(residual_lanes,
                 (Lanes residual[pitch_residual_length], const double history[history_length], int first_lag),
                 (residual, history, first_lag))

constexpr int conv_block = 6;  // filtered outputs per register block; divides subframe_length

// corr: out, lane k holds the 20 correlations of candidate k in codebook row layout;
// target: in, 60 values; h: in, 60 values with h[0] = 1; residual: in, 64 entries,
// lane k the pitch residual of candidate k.
// F4[n] = sum of r[4 + m] h[n - m] over m = 0..n from 0.0 in ascending m; since
// h[0] = 1, Fk[n] = h[n] r[k] + Fk+1[n - 1] for k = 3..0. Every correlation sums
// from 0.0 in ascending n. All four candidates run side by side, one per lane.
template <class Lanes>
[[gnu::always_inline]] inline void correlate_candidates_body(LaneStore corr[pitch_gain_row_length],
                                                             const double target[subframe_length],
                                                             const double h[subframe_length],
                                                             const LaneStore residual[pitch_residual_length]) {
  Lanes hb[subframe_length];
  for (int n = 0; n < subframe_length; ++n) broadcast_lanes(hb[n], h[n]);

  Lanes r[pitch_taps];
  for (int k = 0; k < pitch_taps; ++k) load_lanes(r[k], residual[k]);
  Lanes f[pitch_taps][subframe_length];
  const LaneStore* x = residual + last_tap;
  for (int n0 = 0; n0 < subframe_length; n0 += conv_block) {
    Lanes acc[conv_block] = {};
    auto product = [&](int m, const Lanes* hm) __attribute__((always_inline)) {
      Lanes xm;
      load_lanes(xm, x[m]);
      for (int q = 0; q < conv_block; ++q) acc[q] += xm * hm[q];
    };
    const Lanes* hm = hb + n0;
    // Unrolled on 128-bit registers only: there it saves loop steps, on 256-bit it costs.
    if constexpr (registers_per_vector<Lanes> == 2) {
#pragma GCC unroll 4
      for (int m = 0; m <= n0; ++m, --hm) product(m, hm);
    } else {
      for (int m = 0; m <= n0; ++m, --hm) product(m, hm);
    }
    // Output n0 + q takes its last q products.
#pragma GCC unroll conv_block
    for (int d = 1; d < conv_block; ++d) {
      Lanes xm;
      load_lanes(xm, x[n0 + d]);
      for (int q = d; q < conv_block; ++q) acc[q] += xm * hb[q - d];
    }
    for (int q = 0; q < conv_block; ++q) f[last_tap][n0 + q] = acc[q];
  }
  for (int k = 0; k < last_tap; ++k) f[k][0] = r[k];

  auto recursion = [&](int n) __attribute__((always_inline)) {
    const Lanes hn = hb[n];
    for (int k = last_tap - 1; k >= 0; --k) f[k][n] = hn * r[k] + f[k + 1][n - 1];
  };
  // The sums of all four lanes would spill on 128-bit vectors; those of one register's
  // lanes fit the registers: the ten sums with the target and the energies in one pass
  // after the recursion, the ten cross sums beside the five taps in another. On 256-bit
  // vectors the recursion runs in the same pass as the first ten sums.
  constexpr bool recursion_first = registers_per_vector<Lanes> == 2;
  if constexpr (recursion_first) {
    for (int n = 1; n < subframe_length; ++n) recursion(n);
  }
  typedef typename RegisterOf<Lanes>::type Register;
  constexpr int width = sizeof(Register) / sizeof(double);
  Register half;
  broadcast_lanes(half, 0.5);
  for (int first = 0; first < lane_count; first += width) {
    Register target_corr[pitch_taps] = {};
    Register energy[pitch_taps] = {};
    for (int n = 0; n < subframe_length; ++n) {
      if constexpr (!recursion_first) {
        if (n > 0) recursion(n);
      }
      Register t;
      broadcast_lanes(t, target[n]);
#pragma GCC unroll pitch_taps
      for (int i = 0; i < pitch_taps; ++i) {
        Register fi;
        load_lanes(fi, reinterpret_cast<const double*>(&f[i][n]) + first);
        target_corr[i] += t * fi;
        energy[i] += fi * fi;
      }
    }
    for (int i = 0; i < pitch_taps; ++i) {
      store_lanes(reinterpret_cast<double*>(&corr[target_corr_first + i]) + first, target_corr[i]);
      store_lanes(reinterpret_cast<double*>(&corr[energy_first + i]) + first, half * energy[i]);
    }
  }
  for (int first = 0; first < lane_count; first += width) {
    Register cross[cross_pairs] = {};
    for (int n = 0; n < subframe_length; ++n) {
      Register fn[pitch_taps];
#pragma GCC unroll pitch_taps
      for (int k = 0; k < pitch_taps; ++k) load_lanes(fn[k], reinterpret_cast<const double*>(&f[k][n]) + first);
#pragma GCC unroll cross_pairs
      for (int p = 0; p < cross_pairs; ++p) cross[p] += fn[pitch_tap_pairs[p][1]] * fn[pitch_tap_pairs[p][0]];
    }
    for (int p = 0; p < cross_pairs; ++p)
      store_lanes(reinterpret_cast<double*>(&corr[cross_first + p]) + first, cross[p]);
  }
}

G7231_LANE_PATHS(correlate_candidates,
                 (Lanes corr[pitch_gain_row_length], const double target[subframe_length],
                  const double h[subframe_length], const Lanes residual[pitch_residual_length]),
                 (corr, target, h, residual))

// The running best of the search.
struct BestRow {
  double value;
  int candidate;
  int row;
};

constexpr int block_vectors = gain_block_rows / lane_count;

// The lane-wise best of the search: lane q of top holds the largest criterion met in
// lane q so far and top_row its first row, -1 while none has beaten the best.
template <class Lanes>
struct BestLanes {
  Lanes top;
  Lanes top_row;
  Lanes row;  // the rows of the next vector
};

// best: in/out; corr: in, lane k holds the 20 correlations of candidate k; k: in;
// blocks: in, the codebook in blocks of 16 rows, aligned to 32 bytes as TableSet holds
// them; b: in, the block; limit: in, the rows that may be taken, in every lane.
// The criterion of each row is its 20-term sum from 0.0 in ascending entry order, as
// dot_product forms it; the sixteen rows of block b are accumulated side by side.
// A row whose criterion beats its lane's best strictly replaces it. Only the last
// block holds rows past the limit, so only its rows are checked against it.
template <bool Last, class Lanes>
[[gnu::always_inline]] inline void score_block(BestLanes<Lanes>& best, const LaneStore corr[pitch_gain_row_length],
                                               int k, const double (*blocks)[pitch_gain_row_length][gain_block_rows],
                                               int b, const Lanes& limit) {
  Lanes acc[block_vectors] = {};
#pragma GCC unroll pitch_gain_row_length
  for (int i = 0; i < pitch_gain_row_length; ++i) {
    Lanes c;
    broadcast_lanes(c, corr[i][k]);
    for (int v = 0; v < block_vectors; ++v) {
      Lanes e;
      load_aligned_lanes(e, &blocks[b][i][v * lane_count]);
      acc[v] += c * e;
    }
  }
  Lanes step;
  broadcast_lanes(step, lane_count);
#pragma GCC unroll block_vectors
  for (int v = 0; v < block_vectors; ++v) {
    auto beats = acc[v] > best.top;
    if (Last) beats &= best.row < limit;
    take_lanes(best.top, beats, acc[v]);
    take_lanes(best.top_row, beats, best.row);
    best.row += step;
  }
}

// best: in/out; corr: in, lane k holds the 20 correlations of candidate k; k: in;
// blocks: in, the codebook in blocks of 16 rows; rows: in, the rows that may be taken.
// Taking the rows in ascending order, each whose criterion beats the best so far
// strictly replaces it: the first row of the largest criterion wins, NaN never does.
// Lane q keeps that row among rows q, q + 4, q + 8, ...; the lanes are merged at the end.
template <class Lanes>
[[gnu::always_inline]] inline void best_row_body(BestRow& best, const LaneStore corr[pitch_gain_row_length], int k,
                                                 const double (*blocks)[pitch_gain_row_length][gain_block_rows],
                                                 int rows) {
  BestLanes<Lanes> lanes;
  broadcast_lanes(lanes.top, best.value);
  broadcast_lanes(lanes.top_row, -1.0);
  lane_numbers(lanes.row);
  Lanes limit;
  broadcast_lanes(limit, rows);
  const int last = (rows - 1) / gain_block_rows;
  for (int b = 0; b < last; ++b) score_block<false>(lanes, corr, k, blocks, b, limit);
  score_block<true>(lanes, corr, k, blocks, last, limit);
  // Among lanes that beat it, the largest criterion, and of equal ones the first row.
  int first = -1;
  double value = best.value;
  for (int q = 0; q < lane_count; ++q) {
    if (lanes.top_row[q] < 0.0) continue;
    const int r = static_cast<int>(lanes.top_row[q]);
    if (lanes.top[q] > value || (lanes.top[q] == value && r < first)) {
      value = lanes.top[q];
      first = r;
    }
  }
  if (first >= 0) best = {value, k, first};
}

// Bounds of the float first pass. With u = 2^-24, rounding a correlation and an entry
// to float and forming the 20-term float sum move a row's score from the exact
// criterion by at most 23u (1 + 20u) times sum_i |c_i e_i| <= sum_i |c_i| bound_i;
// 32u leaves room for the rounding of the bound itself, whose double sum errs by far
// less than u. Subnormal floats add absolute errors: at most 2^-150 |c_i| for each
// entry rounded, and below 2^-100 for the rest while |c_i| <= 2^100 and every entry
// bound <= 2^32 (then no float score overflows either).
constexpr double screen_error = 0x1p-19;             // 32 u, of sum_i |c_i| bound_i
constexpr double screen_subnormal_error = 0x1p-148;  // of sum_i |c_i|
constexpr double screen_floor = 0x1p-100;
constexpr double screen_correlation_limit = 0x1p100;
constexpr int screen_rows = cb170_gain_blocks * gain_block_rows;

// The four candidates' correlations as the float first pass takes them.
struct ScreenInputs {
  float corr[pitch_gain_row_length][lane_count];  // correlation i of candidate k at [i][k], in float
  double weighted[lane_count];                    // sum_i |c_i| bound_i of candidate k at [k]
  double magnitudes[lane_count];                  // sum_i |c_i| of candidate k at [k]
};

// in: out; corr: in, lane k holds the 20 correlations of candidate k;
// bound: in, the entry bounds of TableSet (NaN makes every weighted sum NaN).
template <class Lanes>
[[gnu::always_inline]] inline void screen_inputs_body(ScreenInputs& in, const LaneStore corr[pitch_gain_row_length],
                                                      const double bound[pitch_gain_row_length]) {
  Lanes weighted = {};
  Lanes magnitudes = {};
  for (int i = 0; i < pitch_gain_row_length; ++i) {
    Lanes c, b;
    load_lanes(c, corr[i]);
    round_to_floats(in.corr[i], c);
    abs_lanes(c);
    broadcast_lanes(b, bound[i]);
    weighted += c * b;
    magnitudes += c;
  }
  store_lanes(in.weighted, weighted);
  store_lanes(in.magnitudes, magnitudes);
}

G7231_LANE_PATHS(screen_inputs,
                 (ScreenInputs & in, const Lanes corr[pitch_gain_row_length],
                  const double bound[pitch_gain_row_length]),
                 (in, corr, bound))

// scores: out, the float score of every row of the blocks to last, -inf from row rows on;
// in: in; k: in, the candidate; screen: in, the codebook in float blocks of 16;
// last: in, the last block; rows: in. Returns the largest score. Each score sums its
// 20 products in float in ascending entry order.
template <class Floats>
[[gnu::always_inline]] inline float screen_scores(float scores[screen_rows], const ScreenInputs& in, int k,
                                                  const float (*screen)[pitch_gain_row_length][gain_block_rows],
                                                  int last, int rows) {
  constexpr int width = sizeof(Floats) / sizeof(float);
  constexpr int vectors = gain_block_rows / width;
  Floats top, lane, limit, below;
  broadcast_floats(below, -std::numeric_limits<float>::infinity());
  top = below;
  for (int q = 0; q < width; ++q) lane[q] = static_cast<float>(q);
  broadcast_floats(limit, static_cast<float>(rows - last * gain_block_rows));
  for (int b = 0; b <= last; ++b) {
    Floats acc[vectors];
#pragma GCC unroll pitch_gain_row_length
    for (int i = 0; i < pitch_gain_row_length; ++i) {
      Floats c;
      broadcast_floats(c, in.corr[i][k]);
      for (int v = 0; v < vectors; ++v) {
        Floats e;
        std::memcpy(&e, __builtin_assume_aligned(&screen[b][i][v * width], sizeof e), sizeof e);
        if (i == 0) {
          acc[v] = c * e;
        } else {
          acc[v] += c * e;
        }
      }
    }
    for (int v = 0; v < vectors; ++v) {
      if (b == last) {
        Floats offset;
        broadcast_floats(offset, static_cast<float>(v * width));
        acc[v] = lane + offset < limit ? acc[v] : below;
      }
      top = acc[v] > top ? acc[v] : top;
    }
    std::memcpy(scores + b * gain_block_rows, acc, sizeof acc);
  }
  float largest = top[0];
  for (int q = 1; q < width; ++q) largest = top[q] > largest ? top[q] : largest;
  return largest;
}

// best: in/out; corr: in, lane k holds the 20 correlations of candidate k; in: in,
// the same for the float pass; k: in; book: in; rows: in, the rows that may be taken.
// The same choice as best_row, in two passes: every row is scored in float, whose
// score lies within a proven bound E of its criterion; only rows within 2E of the
// largest float score can hold the largest criterion, and these alone are scored
// exactly, in ascending order, as best_row scores them. Inputs too large for the
// bound, and non-finite ones, go to best_row.
template <class Lanes>
[[gnu::always_inline]] inline void screened_best_row_body(BestRow& best, const LaneStore corr[pitch_gain_row_length],
                                                          const ScreenInputs& in, int k, const PitchGainCodebook& book,
                                                          int rows) {
  typedef typename FloatsBeside<Lanes>::type Floats;
  constexpr int width = sizeof(Floats) / sizeof(float);
  if (!(in.weighted[k] <= screen_correlation_limit && in.magnitudes[k] <= screen_correlation_limit)) {
    best_row_body<Lanes>(best, corr, k, book.blocks, rows);
    return;
  }
  const int last = (rows - 1) / gain_block_rows;
  alignas(32) float scores[screen_rows];
  const double largest = screen_scores<Floats>(scores, in, k, book.screen, last, rows);
  const double error = screen_error * in.weighted[k] + screen_subnormal_error * in.magnitudes[k] + screen_floor;
  const double threshold = largest - 2.0 * error;
  // The float at or below threshold nearest to it.
  float cut = static_cast<float>(threshold);
  if (cut > threshold) cut = std::nextafter(cut, -std::numeric_limits<float>::infinity());
  Floats cuts;
  broadcast_floats(cuts, cut);
  double value = best.value;
  int first = -1;
  for (int r0 = 0; r0 < (last + 1) * gain_block_rows; r0 += gain_block_rows) {
    Floats a[gain_block_rows / width];
    std::memcpy(a, scores + r0, sizeof a);
    MaskOf<Floats> passes = a[0] >= cuts;
    for (int v = 1; v < gain_block_rows / width; ++v) passes |= a[v] >= cuts;
    if (!any_lane(passes)) continue;
    for (int r = r0; r < r0 + gain_block_rows; ++r) {
      if (!(scores[r] >= cut)) continue;
      const int b = r / gain_block_rows;
      const int q = r % gain_block_rows;
      double criterion = 0.0;
#pragma GCC unroll pitch_gain_row_length
      for (int i = 0; i < pitch_gain_row_length; ++i) criterion += corr[i][k] * book.blocks[b][i][q];
      if (criterion > value) {
        value = criterion;
        first = r;
      }
    }
  }
  if (first >= 0) best = {value, k, first};
}

G7231_LANE_PATHS(screened_best_row,
                 (BestRow & best, const Lanes corr[pitch_gain_row_length], const ScreenInputs& in, int k,
                  const PitchGainCodebook& book, int rows),
                 (best, corr, in, k, book, rows))

int searchable_rows(const PitchGainCodebook& book, int taming) {
  const int limit = book.size == pitch_cb85_rows ? cb85_step * taming + cb85_floor : cb170_step * taming + cb170_floor;
  return limit < book.size ? limit : book.size;
}

constexpr int update_vectors = 3;                          // output vectors per register block
constexpr int update_block = update_vectors * lane_count;  // divides subframe_length
constexpr int update_unroll = 4;                           // products per pass of the shared loop
constexpr int h_lead = lane_count - 1;                     // entries before h[0] in the padded copy

// out: in/out, 60 values; a: in, 60 values; h: in, 60 values.
// out[n] -= a[m] * h[n - m] for m = 0..n, one product at a time in ascending m.
// Twelve outputs are formed side by side, four per lane vector.
template <class Lanes>
[[gnu::always_inline]] inline void subtract_filtered_body(double out[subframe_length], const double a[subframe_length],
                                                          const double h[subframe_length]) {
  // tail_lanes[d]: the lanes q >= d, those whose output takes a product d samples past the vector's first.
  MaskOf<Lanes> tail_lanes[lane_count];
  Lanes lane, below;
  lane_numbers(lane);
  for (int d = 0; d < lane_count; ++d) {
    broadcast_lanes(below, d - 1);
    tail_lanes[d] = lane > below;
  }
  typename RegisterOf<Lanes>::type xb[subframe_length];  // a[m] in every lane, one register wide
  for (int m = 0; m < subframe_length; ++m) broadcast_lanes(xb[m], a[m]);
  // Reads before h[0] only feed lanes whose sum is left unchanged.
  double padded[h_lead + subframe_length] = {};
  for (int n = 0; n < subframe_length; ++n) padded[h_lead + n] = h[n];
  const double* hp = padded + h_lead;
  for (int n0 = 0; n0 < subframe_length; n0 += update_block) {
    Lanes acc[update_vectors];
    for (int v = 0; v < update_vectors; ++v) load_lanes(acc[v], out + n0 + v * lane_count);
#pragma GCC unroll update_unroll
    for (int m = 0; m <= n0; ++m) {
      Lanes xm;
      widen_broadcast(xm, xb[m]);
      for (int v = 0; v < update_vectors; ++v) {
        Lanes hv;
        load_lanes(hv, hp + n0 + v * lane_count - m);
        acc[v] -= xm * hv;
      }
    }
#pragma GCC unroll update_vectors
    for (int v = 0; v < update_vectors; ++v) {
      const int first = n0 + v * lane_count;
      for (int m = n0 + 1; m <= first; ++m) {
        Lanes xm, hv;
        widen_broadcast(xm, xb[m]);
        load_lanes(hv, hp + first - m);
        acc[v] -= xm * hv;
      }
#pragma GCC unroll lane_count
      for (int d = 1; d < lane_count; ++d) {
        Lanes xm, hv;
        widen_broadcast(xm, xb[first + d]);
        load_lanes(hv, hp - d);
        take_lanes(acc[v], tail_lanes[d], acc[v] - xm * hv);
      }
      store_lanes(out + first, acc[v]);
    }
  }
}

G7231_LANE_PATHS(subtract_filtered,
                 (double out[subframe_length], const double a[subframe_length], const double h[subframe_length]),
                 (out, a, h))

// trace: out, candidate k of subframe s (of candidates), scored in book_size rows
// of which rows were searched, with the correlation vector in lane k of corr.
void record_candidate(AdaptiveSearchTrace& trace, int s, int k, int candidates, int book_size, int rows,
                      const Lanes corr[pitch_gain_row_length]) {
  trace.candidates[s] = candidates;
  trace.book_size[s][k] = book_size;
  trace.searched_rows[s][k] = rows;
  for (int i = 0; i < pitch_gain_row_length; ++i) trace.corr[s][k][i] = corr[i][k];
}

// The search of both entry points; Trace is empty for the plain search and one
// AdaptiveSearchTrace for the traced one, so the plain search carries no record.
template <typename... Trace>
void search_adaptive_codebook(VectorPath path, const TableSet& tables, double target[subframe_length],
                              double contribution[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate,
                              Trace&... trace) {
  const int half = s / 2;
  const int odd = s % 2;
  int b = params.olp_lag[half];
  if (odd == 0) {
    if (b == min_pitch_lag) b = min_pitch_lag + 1;
    if (b > max_even_base_lag) b = max_even_base_lag;
  }
  const int candidates = odd ? odd_candidates : even_candidates;

  // An even subframe's fourth lane holds lag b + 2, which is not searched.
  Lanes residual[pitch_residual_length];
  residual_lanes(path, residual, history, b - 1);
  Lanes corr[pitch_gain_row_length];
  correlate_candidates(path, corr, target, h, residual);

  const int taming = taming_check(taming_error, sine_detector, b - 1, b + odd + 1);
  ScreenInputs screen;
  screen_inputs(path, screen, corr, tables.pitch_gain_bound);
  BestRow best = {0.0, 1, 0};
  PitchGainCodebook book{};
  int rows = 0;
  for (int k = 0; k < candidates; ++k) {
    // The decoder picks the book by the half frame's base lag, which an even
    // subframe's candidate becomes; an odd subframe's candidates share one.
    if (k == 0 || !odd) {
      book = select_pitch_gain_codebook(tables, odd ? b : b + k - 1, rate);
      rows = searchable_rows(book, taming);
    }
    (record_candidate(trace, s, k, candidates, book.size, rows, corr), ...);
    screened_best_row(path, best, corr, screen, k, book, rows);
  }

  SubframeParams& sub = params.sub[s];
  if (odd) {
    sub.lag_offset = best.candidate;
  } else {
    sub.lag_offset = 1;
    params.olp_lag[half] = b + best.candidate - 1;
  }
  sub.gain_index = best.row;

  decode_adaptive_excitation(path, tables, contribution, history, params.olp_lag[half], sub.lag_offset, sub.gain_index,
                             rate);
  subtract_filtered(path, target, contribution, h);
}

}  // namespace

void adaptive_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                              double contribution[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate) {
  search_adaptive_codebook(path, tables, target, contribution, h, history, params, s, taming_error, sine_detector,
                           rate);
}

void adaptive_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                              double contribution[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate,
                              AdaptiveSearchTrace& trace) {
  search_adaptive_codebook(path, tables, target, contribution, h, history, params, s, taming_error, sine_detector, rate,
                           trace);
}

}  // namespace g7231
