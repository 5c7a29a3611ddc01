#include "codec/encoder/mpmlq_search.h"

#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/fixed_excitation.h"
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
// The gain indices tried around the estimate k: k - 2 .. k + 1.
constexpr int gains_below_estimate = 2;
constexpr int gains_above_estimate = 1;
// Starting maximum when choosing the pulses after the first.
constexpr double pulse_choice_floor = -32768.0;

// Largest |d[p]| over the grid, the last position winning ties.
int first_pulse_position(const double d[subframe_length], int grid, double& magnitude) {
  int choice = grid;
  magnitude = 0.0;
  for (int p = grid; p < subframe_length; p += grid_spacing) {
    if (std::fabs(d[p]) >= magnitude) {
      magnitude = std::fabs(d[p]);
      choice = p;
    }
  }
  return choice;
}

// Gain level whose filtered pulse energy r0 * level is nearest to the first pulse's correlation.
int estimate_gain_index(double r0, double magnitude) {
  int index = estimate_highest_level;
  double distance = estimate_max_distance;
  for (int k = estimate_highest_level; k >= estimate_lowest_level; --k) {
    const double candidate = std::fabs(r0 * fcb_gain_table[k] - magnitude);
    if (candidate < distance) {
      distance = candidate;
      index = k;
    }
  }
  return index;
}

// Places pulses 1..N-1 of a candidate after pulse 0, each where the target correlation,
// reduced by the influence of the pulses already placed, is largest.
void place_further_pulses(MpmlqCandidate& c, const double d[subframe_length], const double r[subframe_length],
                          int N, double A) {
  double w[subframe_length];
  bool taken[subframe_length] = {};
  for (int p = c.grid; p < subframe_length; p += grid_spacing) w[p] = d[p];
  taken[c.positions[0]] = true;
  for (int l = 1; l < N; ++l) {
    const int q = c.positions[l - 1];
    const double a = c.amplitudes[l - 1];
    double max = pulse_choice_floor;
    int choice = -1;
    int first_free = -1;  // taken when every |w| is NaN, so that the pulse still lands on a free slot
    for (int p = c.grid; p < subframe_length; p += grid_spacing) {
      if (taken[p]) continue;
      w[p] = w[p] - r[std::abs(p - q)] * a;
      if (first_free < 0) first_free = p;
      if (std::fabs(w[p]) > max) {
        max = std::fabs(w[p]);
        choice = p;
      }
    }
    if (choice < 0) choice = first_free;
    c.positions[l] = choice;
    c.amplitudes[l] = w[choice] < 0.0 ? -A : A;
    taken[choice] = true;
  }
}

// 2 (t.y) - (y.y) with y the candidate's pulses filtered by hw.
double candidate_criterion(const MpmlqCandidate& c, const double t[subframe_length],
                           const double hw[subframe_length], bool finite_response, int N) {
  double v[subframe_length] = {};
  for (int i = 0; i < N; ++i) v[c.positions[i]] = c.amplitudes[i];
  // y[n] = sum over m = 0..n of v[m] hw[n - m], each y[n] accumulated over m ascending.
  // With a finite response a zero pulse slot adds only a signed zero, so it is skipped.
  double y[subframe_length] = {};
  for (int m = 0; m < subframe_length; ++m) {
    if (v[m] == 0.0 && finite_response) continue;
    for (int n = m; n < subframe_length; ++n) y[n] = y[n] + v[m] * hw[n - m];
  }
  return 2.0 * dot_product(t, y, subframe_length) - dot_product(y, y, subframe_length);
}

bool all_finite(const double x[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) {
    if (!std::isfinite(x[n])) return false;
  }
  return true;
}

}  // namespace

void mpmlq_search(MpmlqCandidate& best, const double target[subframe_length], const double h[subframe_length],
                  int N, int lag) {
  const int train_flag = lag < mpmlq_train_lag_limit ? 1 : 0;
  double hw[subframe_length];
  if (train_flag == 1) {
    pitch_train(hw, h, lag);
  } else {
    for (int n = 0; n < subframe_length; ++n) hw[n] = h[n];
  }
  const bool finite_response = all_finite(hw);

  // r[i] = sum over n of hw[n + i] hw[n] and d[i] = sum over n of target[n + i] hw[n]:
  // both are the backward filtering of the algebraic search.
  double r[subframe_length];
  backward_filter(fastest_vector_path(), hw, hw, r);
  double d[subframe_length];
  backward_filter(fastest_vector_path(), hw, target, d);

  for (int grid = 0; grid < grid_count; ++grid) {
    double magnitude = 0.0;
    const int p0 = first_pulse_position(d, grid, magnitude);
    const int k = estimate_gain_index(r[0], magnitude);
    for (int e = k - gains_below_estimate; e <= k + gains_above_estimate; ++e) {
      const double A = fcb_gain_table[e];
      MpmlqCandidate c{};
      c.grid = grid;
      c.fcb_gain_index = e;
      c.train_flag = train_flag;
      c.positions[0] = p0;
      c.amplitudes[0] = d[p0] < 0.0 ? -A : A;
      place_further_pulses(c, d, r, N, A);
      c.criterion = candidate_criterion(c, target, hw, finite_response, N);

      // The first candidate of the subframe's plain search is kept even when it does not beat
      // the starting criterion (NaN criteria, or a response so strong that every candidate's
      // filtered energy exceeds 10^8), so best always holds valid pulses.
      const bool better = c.criterion > best.criterion;
      const bool fallback = best.criterion == mpmlq_no_candidate && train_flag == 0 && grid == 0 &&
                            e == k - gains_below_estimate;
      if (better || fallback) {
        const double kept = best.criterion;
        best = c;
        if (!better) best.criterion = kept;
      }
    }
  }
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
