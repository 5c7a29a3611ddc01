#include "codec/silence/cng_excitation.h"

#include <algorithm>
#include <cmath>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/checks.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

constexpr int pair_length = 2 * subframe_length;  // 120 samples, two subframes
constexpr int pair_count = 2;
constexpr int pair_pulses = 11;  // 6 in the even subframe, 5 in the odd one
static_assert(pulses_per_subframe[0] + pulses_per_subframe[1] == pair_pulses &&
              pulses_per_subframe[2] + pulses_per_subframe[3] == pair_pulses);

constexpr int16_t lag_choices = 21;  // base lags 123..143
constexpr int lag_base = 123;
constexpr int16_t gain_choices = 50;         // pitch gain rows 1..50
constexpr int16_t pair_code_choices = 8192;  // 2 grid bits and 11 sign bits
constexpr int sign_bit_first = 2;
constexpr int pulse_slots = 30;  // positions per grid in a subframe

// Subframe lags olp_lag[0], olp_lag[0] - 1, olp_lag[1], olp_lag[1] + 2: every pitch
// contribution is read from the history that precedes its pair.
constexpr int cng_lag_offset[subframe_count] = {1, 0, 1, 3};

constexpr double one_eleventh = 0.09090909090909091;
constexpr double pulse_gain_limit = 5000.0;

// Pulse amplitude that brings the pair's energy to target: the root of smallest
// magnitude of 11 G^2 + 2 S G + (energy - target) = 0, or the closest amplitude when
// there is no real root.
double pulse_amplitude(double energy, double signed_sum, double target) {
  const double b = signed_sum * one_eleventh;
  const double d = b * b - (energy - target) * one_eleventh;
  double g;
  if (d <= 0.0) {
    g = -b;
  } else {
    const double r = std::sqrt(d);
    g = (std::fabs(r - b) <= std::fabs(r + b)) ? r - b : -(r + b);
  }
  if (g > pulse_gain_limit) g = pulse_gain_limit;
  if (g < -pulse_gain_limit) g = -pulse_gain_limit;
  return g;
}

}  // namespace

void cng_excitation(VectorPath path, const TableSet& tables, double gain, double history[history_length],
                    double out[frame_length], int16_t& seed, FrameParams& params, int rate) {
  G7231_ASSERT(std::isfinite(gain) && gain >= 0.0);
  G7231_ASSERT(finite_values(history, history_length));
  params.olp_lag[0] = rand_range(lag_choices, seed) + lag_base;
  params.olp_lag[1] = rand_range(lag_choices, seed) + lag_base;
  for (int s = 0; s < subframe_count; ++s) {
    params.sub[s].gain_index = rand_range(gain_choices, seed) + 1;
    params.sub[s].lag_offset = cng_lag_offset[s];
  }

  // Per pair: the two grid bits and the pulse signs, one sign bit per pulse.
  int grid[subframe_count];
  double signs[pair_count][pair_pulses];
  for (int p = 0; p < pair_count; ++p) {
    const int code = rand_range(pair_code_choices, seed);
    grid[2 * p] = code & 1;
    grid[2 * p + 1] = (code >> 1) & 1;
    for (int m = 0; m < pair_pulses; ++m) signs[p][m] = ((code >> (sign_bit_first + m)) & 1) ? 1.0 : -1.0;
  }

  // Positions within the pair: distinct random slots on the subframe's grid, the even
  // subframe's pulses first.
  int positions[pair_count][pair_pulses];
  for (int s = 0; s < subframe_count; ++s) {
    int slots[pulse_slots];
    for (int k = 0; k < pulse_slots; ++k) slots[k] = k;
    const int first = (s & 1) ? pulses_per_subframe[s - 1] : 0;
    const int offset = (s & 1) ? subframe_length : 0;
    for (int j = 0; j < pulses_per_subframe[s]; ++j) {
      const int r = rand_range(static_cast<int16_t>(pulse_slots - j), seed);
      positions[s / 2][first + j] = 2 * slots[r] + grid[s] + offset;
      slots[r] = slots[pulse_slots - 1 - j];
    }
  }

  const double target = gain * gain * pair_length;

  for (int p = 0; p < pair_count; ++p) {
    double* e = out + p * pair_length;
    decode_adaptive_excitation(path, tables, e, history, params.olp_lag[p], params.sub[2 * p].lag_offset,
                               params.sub[2 * p].gain_index, rate);
    decode_adaptive_excitation(path, tables, e + subframe_length, history + subframe_length, params.olp_lag[p],
                               params.sub[2 * p + 1].lag_offset, params.sub[2 * p + 1].gain_index, rate);

    const double energy = dot_product(e, e, pair_length);
    double at_pulses[pair_pulses];
    for (int m = 0; m < pair_pulses; ++m) at_pulses[m] = e[positions[p][m]];
    const double signed_sum = dot_product(at_pulses, signs[p], pair_pulses);

    const double g = pulse_amplitude(energy, signed_sum, target);
    for (int m = 0; m < pair_pulses; ++m) e[positions[p][m]] += g * signs[p][m];
    for (int n = 0; n < pair_length; ++n) e[n] = clip_excitation(e[n]);

    std::copy(history + pair_length, history + history_length, history);
    std::copy(e, e + pair_length, history + history_length - pair_length);
  }
}

}  // namespace g7231
