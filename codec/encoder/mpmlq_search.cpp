#include "codec/encoder/mpmlq_search.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "codec/common/basic_ops.h"
#include "codec/common/fixed_excitation.h"
#include "codec/common/lanes.h"
#include "codec/encoder/acelp_search.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

constexpr int grid_spacing = 2;
constexpr int grid_count = 2;
constexpr int grid_positions = subframe_length / grid_spacing;  // 30 per grid

// Amplitude estimate: levels scanned downwards from this index to the lowest one...
constexpr int estimate_highest_level = 22;
constexpr int estimate_lowest_level = 2;
// ...and only a level closer than this to the first pulse's correlation is taken.
constexpr double estimate_max_distance = 32767.0;
// The gain indices tried around the estimate k: k - 2 .. k + 1, one candidate per lane.
constexpr int gains_below_estimate = 2;
constexpr int gains_above_estimate = 1;
constexpr int gain_candidates = gains_below_estimate + 1 + gains_above_estimate;
static_assert(gain_candidates == lane_count);
static_assert(grid_positions == mpmlq_even_lags);
// Starting maximum when choosing the pulses after the first.
constexpr double pulse_choice_floor = -32768.0;

// Working arrays over one grid: slot j stands for position grid + 2 j; slots 30 and 31 fill
// the last lanes and hold NaN, as does every taken slot, so that no comparison picks them.
constexpr int grid_slots = 32;
constexpr double no_slot = std::numeric_limits<double>::quiet_NaN();
// influence[zero_lag_slot + k] = r[2 |k|], r the autocorrelation of the working response:
// a pulse in slot q reaches slot j with influence[zero_lag_slot - q + j]. Entries past
// lag 58 only reach the filler slots.
constexpr int zero_lag_slot = grid_positions - 1;
constexpr int influence_length = zero_lag_slot + grid_slots;

// The working response after 60 zeros: a pulse at m reads its response for the outputs
// n = 0..59 at padded + 60 - m + n, zeros before the pulse.
constexpr int padded_response_length = 2 * subframe_length;
static_assert(subframe_length % lane_count == 0);

// Over the four lanes, the key of the largest value, the lowest key among equal values;
// best_value: out, that value.
template <class Lanes>
[[gnu::always_inline]] inline double largest_lane(const Lanes& lane_value, const Lanes& lane_key, double& best_value) {
  Lanes value = lane_value, key = lane_key;
  Lanes other_value, other_key;
  swap_neighbour_lanes(other_value, value);
  swap_neighbour_lanes(other_key, key);
  auto take = (other_value > value) | ((other_value == value) & (other_key < key));
  take_lanes(value, take, other_value);
  take_lanes(key, take, other_key);
  swap_lane_pairs(other_value, value);
  swap_lane_pairs(other_key, key);
  take = (other_value > value) | ((other_value == value) & (other_key < key));
  take_lanes(value, take, other_value);
  take_lanes(key, take, other_key);
  best_value = value[0];
  return key[0];
}

// max: in/out, each lane's largest x so far (NaN never counts); x: in. With blend_keys, key
// takes the lane's key from keys where x is larger, and keys move on by step; without,
// key and keys are left as they are.
template <bool blend_keys, class Lanes>
[[gnu::always_inline]] inline void keep_largest(Lanes& max, Lanes& key, const Lanes& x, Lanes& keys,
                                                const Lanes& step) {
  if constexpr (blend_keys) {
    const auto larger = x > max;
    take_lanes(max, larger, x);
    take_lanes(key, larger, keys);
    keys += step;
  } else {
    keep_larger(max, x);
  }
}

// Slot of the largest |d| over the grid, the last one on ties, slot 0 when every |d| is NaN;
// magnitude: out, that |d|, 0.0 for NaN. Scanned downwards, the first largest of each lane
// is its last. A 256-bit vector blends each lane's slot beside its largest |d|, keyed
// negated so that the lowest key is the highest slot; 128-bit vectors keep the largest |d|
// alone and look for its highest slot afterwards, as next_pulse_slot does.
template <class Lanes>
[[gnu::always_inline]] inline int first_pulse_slot(const double d_slots[grid_slots], double& magnitude) {
  constexpr bool blend_slots = registers_per_vector<Lanes> == 1;
  constexpr double below_every_magnitude = -1.0;
  constexpr double no_key = 1.0;
  Lanes max, key, step, keys;
  make_lanes(keys, 0.0, -1.0, -2.0, -3.0);
  broadcast_lanes(max, below_every_magnitude);
  broadcast_lanes(key, no_key);
  broadcast_lanes(step, lane_count);
  Lanes last_block;  // the keys of the last block, scanned first
  broadcast_lanes(last_block, grid_slots - lane_count);
  keys -= last_block;
  for (int j = grid_slots - lane_count; j >= 0; j -= lane_count) {
    Lanes x;
    load_lanes(x, d_slots + j);
    abs_lanes(x);
    keep_largest<blend_slots>(max, key, x, keys, step);
  }
  const double best = largest_lane(max, key, magnitude);
  if (!(magnitude > below_every_magnitude)) {
    magnitude = 0.0;
    return 0;
  }
  if constexpr (blend_slots) return static_cast<int>(-best);
  Lanes target;
  broadcast_lanes(target, magnitude);
  for (int j = grid_slots - lane_count;; j -= lane_count) {
    Lanes x;
    load_lanes(x, d_slots + j);
    abs_lanes(x);
    const unsigned found = lane_bits(x == target);
    if (found != 0) return j + std::bit_width(found) - 1;
  }
}

// Gain level whose filtered pulse energy r0 * level is nearest to the first pulse's
// correlation: the highest level of the least distance, if that is below 32767.0, else 22.
// The lanes take the levels below 22 downwards, four at a time, by negated distance, and key
// them by negated level, so that the lowest key is the highest level.
template <class Lanes>
[[gnu::always_inline]] inline int estimate_gain_index(double r0, double magnitude) {
  const double top = std::fabs(r0 * fcb_gain_table[estimate_highest_level] - magnitude);
  Lanes best, key, r, m;
  broadcast_lanes(best, -(top < estimate_max_distance ? top : estimate_max_distance));
  broadcast_lanes(key, -estimate_highest_level);
  broadcast_lanes(r, r0);
  broadcast_lanes(m, magnitude);
  static_assert((estimate_highest_level - estimate_lowest_level) % lane_count == 0);
  for (int k = estimate_highest_level - lane_count; k >= estimate_lowest_level; k -= lane_count) {
    Lanes level, levels, first;
    make_lanes(levels, 0.0, -1.0, -2.0, -3.0);
    load_lanes(level, fcb_gain_table + k);
    Lanes distance = r * level - m;
    abs_lanes(distance);
    const Lanes closeness = -distance;
    const auto closer = closeness > best;
    take_lanes(best, closer, closeness);
    broadcast_lanes(first, static_cast<double>(k));
    levels -= first;
    take_lanes(key, closer, levels);
  }
  double closest = 0.0;
  return static_cast<int>(-largest_lane(best, key, closest));
}

// w = from - reach times a in every lane, the influence of the last pulse taken away; returns
// the first slot of the largest |w| (NaN never counts), or the first slot not in taken when
// every free |w| is NaN, so that the pulse still lands on the grid. w: out, 32 slots; from: in,
// 32 slots, w itself or, for the second pulse, the grid's correlations.
// A 256-bit vector blends each lane's slot beside its largest |w| in one instruction; 128-bit
// vectors have no blend, so they keep the largest |w| alone and look for its slot afterwards.
template <class Lanes>
[[gnu::always_inline]] inline int next_pulse_slot(double w[grid_slots], const double from[grid_slots],
                                                  const double* reach, const Lanes& a, uint32_t taken) {
  constexpr bool blend_slots = registers_per_vector<Lanes> == 1;
  Lanes max, choice, slot, step;
  broadcast_lanes(max, pulse_choice_floor);
  broadcast_lanes(choice, -1.0);
  lane_numbers(slot);
  broadcast_lanes(step, lane_count);
  for (int j = 0; j < grid_slots; j += lane_count) {
    Lanes x, r;
    load_lanes(x, from + j);
    load_lanes(r, reach + j);
    x = x - r * a;
    store_lanes(w + j, x);
    abs_lanes(x);
    keep_largest<blend_slots>(max, choice, x, slot, step);
  }
  double largest = 0.0;
  const double best = largest_lane(max, choice, largest);
  if constexpr (blend_slots) return best < 0.0 ? std::countr_one(taken) : static_cast<int>(best);
  if (!(largest > pulse_choice_floor)) return std::countr_one(taken);
  // Lanes' ties go to the lowest slot, so the slot is the first whose |w| is the largest:
  // its block of lanes, then its lane.
  Lanes target;
  broadcast_lanes(target, largest);
  for (int q = 0;; q += lane_count) {
    Lanes x;
    load_lanes(x, w + q);
    abs_lanes(x);
    const unsigned found = lane_bits(x == target);
    if (found != 0) return q + std::countr_zero(found);
  }
}

// Places pulses 1..N-1 of c after pulse 0, each where the target correlation, reduced by the
// influence of the pulses already placed, is largest. d_slots: in, the grid's correlations by
// slot, NaN in pulse 0's; amplitude: out, each taken slot's amplitude. Returns the taken slots
// as a bit set.
template <class Lanes>
[[gnu::always_inline]] inline uint32_t place_further_pulses(MpmlqCandidate& c, const double d_slots[grid_slots],
                                                            const double influence[influence_length], int N, double A,
                                                            double amplitude[grid_slots]) {
  double w[grid_slots];
  const double* from = d_slots;
  int q = (c.positions[0] - c.grid) / grid_spacing;
  amplitude[q] = c.amplitudes[0];
  uint32_t taken = 1u << q;

  for (int l = 1; l < N; ++l) {
    Lanes a;
    broadcast_lanes(a, c.amplitudes[l - 1]);
    const double* reach = influence + zero_lag_slot - q;
    // Held in a register as it is: otherwise gcc forms each of the eight addresses anew
    // from the slot number.
    asm("" : "+r"(reach));
    q = next_pulse_slot(w, from, reach, a, taken);
    from = w;
    c.positions[l] = c.grid + grid_spacing * q;
    c.amplitudes[l] = w[q] < 0.0 ? -A : A;
    amplitude[q] = c.amplitudes[l];
    w[q] = no_slot;
    taken |= 1u << q;
  }
  return taken;
}

// y: out, 60 values, y[n] the sum of a[k] response[k][n] over k = 0..count-1 in ascending k,
// from the first product: the same as from +0.0 except that a sum of -0.0 products stays
// -0.0, a zero no score tells apart; response: in, count responses of 60 values; a: in,
// count amplitudes in every lane.
template <int count, class Lanes>
[[gnu::always_inline]] inline void add_pulse_responses(double y[subframe_length],
                                                       const double* const response[mpmlq_max_pulses],
                                                       const Lanes a[mpmlq_max_pulses]) {
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes h;
    load_lanes(h, response[0] + n);
    Lanes out = a[0] * h;
    for (int k = 1; k < count; ++k) {
      load_lanes(h, response[k] + n);
      out += a[k] * h;
    }
    store_lanes(y + n, out);
  }
}

// y[n] = sum over m = 0..n of v[m] hw[n - m], each y[n] accumulated over m ascending, v holding
// the amplitudes of the taken slots. With a finite response a pulse-free m adds only a signed
// zero to a sum that started from +0.0, so only the pulses are added, in ascending position,
// each to every output: outputs before a pulse add a product with a zero, again a signed zero.
// Five pulses leave out the sixth's zero products; fewer are filled up to five with zero amplitudes.
template <class Lanes>
[[gnu::always_inline]] inline void filter_pulses(double y[subframe_length], uint32_t taken, int grid,
                                                 const double amplitude[grid_slots], const double hw[subframe_length],
                                                 const double padded[padded_response_length], bool finite_response) {
  if (!finite_response) {
    double v[subframe_length] = {};
    for (uint32_t left = taken; left != 0; left &= left - 1) {
      const int j = std::countr_zero(left);
      v[grid + grid_spacing * j] = amplitude[j];
    }
    for (int n = 0; n < subframe_length; ++n) y[n] = 0.0;
    for (int m = 0; m < subframe_length; ++m) {
      for (int n = m; n < subframe_length; ++n) y[n] = y[n] + v[m] * hw[n - m];
    }
    return;
  }
  const double* response[mpmlq_max_pulses];
  Lanes a[mpmlq_max_pulses];
  int l = 0;
  for (uint32_t left = taken; left != 0; left &= left - 1, ++l) {
    const int j = std::countr_zero(left);
    response[l] = padded + subframe_length - (grid + grid_spacing * j);
    broadcast_lanes(a[l], amplitude[j]);
  }
  if (l == mpmlq_max_pulses) {
    add_pulse_responses<mpmlq_max_pulses>(y, response, a);
  } else {
    // Fewer pulses: the missing ones would only add zeros.
    for (; l < mpmlq_max_pulses - 1; ++l) {
      response[l] = padded;
      a[l] = Lanes{};
    }
    add_pulse_responses<mpmlq_max_pulses - 1>(y, response, a);
  }
}

// criterion[c] = 2 (t.y_c) - (y_c.y_c) for the four candidates, lane c forming candidate c's
// two ascending sums.
template <class Lanes>
[[gnu::always_inline]] inline void score_candidates(double criterion[gain_candidates],
                                                    const double y[gain_candidates][subframe_length],
                                                    const double t[subframe_length]) {
  Lanes ty = {}, yy = {};
  for (int n0 = 0; n0 < subframe_length; n0 += lane_count) {
    Lanes column[lane_count];
    load_lanes(column[0], y[0] + n0);
    load_lanes(column[1], y[1] + n0);
    load_lanes(column[2], y[2] + n0);
    load_lanes(column[3], y[3] + n0);
    transpose_lanes(column);
    for (int k = 0; k < lane_count; ++k) {
      Lanes tn;
      broadcast_lanes(tn, t[n0 + k]);
      ty += tn * column[k];
      yy += column[k] * column[k];
    }
  }
  Lanes two;
  broadcast_lanes(two, 2.0);
  store_lanes(criterion, two * ty - yy);
}

// Lane q of block b of the even-lag autocorrelation holds k = 4 b + q. At n = 2 m its factors
// hw[n + 2 k] are the even samples even[m + k], at n = 2 m + 1 the odd ones odd[m + k]. The
// lanes of block b share the terms n < 54 - 8 b; the last six terms, which not every lane
// has, read hw[54..59].
constexpr int even_lag_blocks = grid_positions / lane_count;  // k = 0..27; 28 and 29 alone
constexpr int even_tail_terms = grid_spacing * (lane_count - 1);
constexpr int even_tail_start = subframe_length - even_tail_terms;  // 54

// sum[b] += even[m + 4 b + q] hw[2 m] + odd[m + 4 b + q] hw[2 m + 1], term by term, for
// m = from .. to - 1, for the first blocks.
template <int blocks, class Lanes>
[[gnu::always_inline]] inline void accumulate_even_lags(Lanes sum[even_lag_blocks], const double hw[subframe_length],
                                                        const double even[grid_positions],
                                                        const double odd[grid_positions], int from, int to) {
  for (int m = from; m < to; ++m) {
    Lanes h0, h1;
    broadcast_lanes(h0, hw[grid_spacing * m]);
    broadcast_lanes(h1, hw[grid_spacing * m + 1]);
    for (int b = 0; b < blocks; ++b) {
      Lanes x;
      load_lanes(x, even + m + lane_count * b);
      sum[b] += x * h0;
    }
    for (int b = 0; b < blocks; ++b) {
      Lanes x;
      load_lanes(x, odd + m + lane_count * b);
      sum[b] += x * h1;
    }
  }
}

// The last six terms of every block: hw[54 + s + 2 q] in lane q where that lies in the
// subframe, and which lanes have the term.
template <class Lanes>
struct EvenLagTail {
  Lanes hw[even_tail_terms];
  MaskOf<Lanes> live[even_tail_terms];
};

// From m = from on, the first blocks' shared terms up to the end of the last one, which then
// takes its tail and goes to r_even; then the others. In the tail, a lane past its lag's last
// term adds -0.0, which leaves its sum as it is.
template <int blocks, class Lanes>
[[gnu::always_inline]] inline void finish_even_lags(Lanes sum[even_lag_blocks], const double hw[subframe_length],
                                                    const double even[grid_positions], const double odd[grid_positions],
                                                    const EvenLagTail<Lanes>& tail, int from,
                                                    double r_even[grid_positions]) {
  constexpr int b = blocks - 1;
  constexpr int end = even_tail_start - grid_spacing * lane_count * b;
  accumulate_even_lags<blocks>(sum, hw, even, odd, from, end / grid_spacing);
  Lanes minus_zero;
  broadcast_lanes(minus_zero, -0.0);
  for (int s = 0; s < even_tail_terms; ++s) {
    Lanes h;
    broadcast_lanes(h, hw[end + s]);
    Lanes term = minus_zero;
    take_lanes(term, tail.live[s], tail.hw[s] * h);
    sum[b] += term;
  }
  store_lanes(r_even + lane_count * b, sum[b]);
  if constexpr (blocks > 1) finish_even_lags<blocks - 1>(sum, hw, even, odd, tail, end / grid_spacing, r_even);
}

template <class Lanes>
[[gnu::always_inline]] inline void even_lag_autocorrelation_body(const double hw[subframe_length],
                                                                 double r_even[grid_positions]) {
  double even[grid_positions], odd[grid_positions];
  for (int m = 0; m < grid_positions; ++m) {
    even[m] = hw[grid_spacing * m];
    odd[m] = hw[grid_spacing * m + 1];
  }
  EvenLagTail<Lanes> tail;
  Lanes lane, limit;
  lane_numbers(lane);
  for (int s = 0; s < even_tail_terms; ++s) {
    double values[lane_count];
    for (int q = 0; q < lane_count; ++q) {
      const int n = even_tail_start + s + grid_spacing * q;
      values[q] = n < subframe_length ? hw[n] : 0.0;
    }
    load_lanes(tail.hw[s], values);
    // Lane q has the term where 54 + s + 2 q < 60.
    broadcast_lanes(limit, (subframe_length - even_tail_start - s) / static_cast<double>(grid_spacing));
    tail.live[s] = lane < limit;
  }
  Lanes sum[even_lag_blocks] = {};
  finish_even_lags<even_lag_blocks>(sum, hw, even, odd, tail, 0, r_even);
  for (int k = lane_count * even_lag_blocks; k < grid_positions; ++k) {
    r_even[k] = dot_product(hw + grid_spacing * k, hw, subframe_length - grid_spacing * k);
  }
}

bool all_finite(const double x[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) {
    if (!std::isfinite(x[n])) return false;
  }
  return true;
}

// Both grids for one working response hw, whose backward filtering of the target is d.
template <class Lanes>
[[gnu::always_inline]] inline void search_grids_body(MpmlqCandidate& best, const double t[subframe_length],
                                                     const double hw[subframe_length], const double d[subframe_length],
                                                     const double r_even[grid_positions], int N, int train_flag,
                                                     bool finite_response) {
  double influence[influence_length];
  for (int k = 0; k < grid_positions; ++k) {
    influence[zero_lag_slot + k] = r_even[k];
    influence[zero_lag_slot - k] = r_even[k];
  }
  for (int k = zero_lag_slot + grid_positions; k < influence_length; ++k) influence[k] = 0.0;
  double padded[padded_response_length];
  for (int n = 0; n < subframe_length; ++n) {
    padded[n] = 0.0;
    padded[subframe_length + n] = hw[n];
  }

  for (int grid = 0; grid < grid_count; ++grid) {
    double d_slots[grid_slots];
    for (int j = 0; j < grid_positions; ++j) d_slots[j] = d[grid + grid_spacing * j];
    for (int j = grid_positions; j < grid_slots; ++j) d_slots[j] = no_slot;
    double magnitude = 0.0;
    const int q0 = first_pulse_slot<Lanes>(d_slots, magnitude);
    const int p0 = grid + grid_spacing * q0;
    const int k = estimate_gain_index<Lanes>(r_even[0], magnitude);
    d_slots[q0] = no_slot;

    MpmlqCandidate candidates[gain_candidates];
    double y[gain_candidates][subframe_length];
    for (int c = 0; c < gain_candidates; ++c) {
      const int e = k - gains_below_estimate + c;
      const double A = fcb_gain_table[e];
      candidates[c] = MpmlqCandidate{.criterion = 0.0,
                                     .grid = grid,
                                     .fcb_gain_index = e,
                                     .train_flag = train_flag,
                                     .positions = {p0},
                                     .amplitudes = {d[p0] < 0.0 ? -A : A}};
      double amplitude[grid_slots];
      const uint32_t taken = place_further_pulses<Lanes>(candidates[c], d_slots, influence, N, A, amplitude);
      filter_pulses<Lanes>(y[c], taken, grid, amplitude, hw, padded, finite_response);
    }
    double criterion[gain_candidates];
    score_candidates<Lanes>(criterion, y, t);

    for (int c = 0; c < gain_candidates; ++c) {
      candidates[c].criterion = criterion[c];
      // The first candidate of the subframe's plain search is kept even when it does not beat
      // the starting criterion (NaN criteria, or a response so strong that every candidate's
      // filtered energy exceeds 10^8), so best always holds valid pulses.
      const bool better = criterion[c] > best.criterion;
      const bool fallback = best.criterion == mpmlq_no_candidate && train_flag == 0 && grid == 0 && c == 0;
      if (better || fallback) {
        const double kept = best.criterion;
        best = candidates[c];
        if (!better) best.criterion = kept;
      }
    }
  }
}

G7231_LANE_PATHS(search_grids,
                 (MpmlqCandidate & best, const double t[subframe_length], const double hw[subframe_length],
                  const double d[subframe_length], const double r_even[grid_positions], int N, int train_flag,
                  bool finite_response),
                 (best, t, hw, d, r_even, N, train_flag, finite_response))

}  // namespace

G7231_LANE_PATHS(even_lag_autocorrelation, (const double hw[subframe_length], double r_even[mpmlq_even_lags]),
                 (hw, r_even))

void mpmlq_search(VectorPath path, MpmlqCandidate& best, const double target[subframe_length],
                  const double h[subframe_length], int N, int lag) {
  const int train_flag = lag < mpmlq_train_lag_limit ? 1 : 0;
  double hw[subframe_length];
  if (train_flag == 1) {
    pitch_train(hw, h, lag);
  } else {
    for (int n = 0; n < subframe_length; ++n) hw[n] = h[n];
  }

  // d[i] = sum over n of target[n + i] hw[n], the backward filtering of the algebraic search.
  double d[subframe_length];
  backward_filter(path, hw, target, d);
  double r_even[mpmlq_even_lags];
  even_lag_autocorrelation(path, hw, r_even);
  // A non-finite sample makes its square, and so r[0], non-finite.
  const bool finite_response = std::isfinite(r_even[0]) || all_finite(hw);
  search_grids(path, best, target, hw, d, r_even, N, train_flag, finite_response);
}

void mpmlq_pack(const double excitation[subframe_length], SubframeParams& sub, const MpmlqCandidate& best, int N) {
  int signs = 0;
  int code = 0;
  int row = mpmlq_max_pulses - N;
  for (int j = 0; j < grid_positions; ++j) {
    const double x = excitation[grid_spacing * j + best.grid];
    if (x == 0.0) {
      code += mpmlq_comb_table[row][j];
      continue;
    }
    signs = 2 * signs + (x < 0.0 ? 1 : 0);
    if (++row == mpmlq_max_pulses) break;
  }
  sub.pulse_signs = signs;
  sub.pulse_positions = code;
  sub.fcb_gain_index = best.fcb_gain_index;
  sub.grid = best.grid;
  sub.train_flag = best.train_flag;
}

}  // namespace g7231
