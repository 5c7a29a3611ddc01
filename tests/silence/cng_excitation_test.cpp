#include "codec/silence/cng_excitation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/table_files/compiled_table_set.h"

namespace g7231 {
namespace {

constexpr int pair_length = 120;
constexpr int pair_pulses = 11;

// The first comfort-noise frame drawn from the start seed: pulse positions within
// each pair (even subframe first) and the signs of pair 0.
constexpr int pair0_positions[pair_pulses] = {47, 51, 27, 41, 21, 9, 117, 83, 69, 81, 109};
constexpr int pair1_positions[pair_pulses] = {54, 52, 24, 20, 10, 58, 72, 66, 68, 104, 86};
constexpr double pair0_signs[pair_pulses] = {1, 1, -1, -1, 1, 1, 1, -1, 1, -1, 1};

int pulse_at(const int positions[pair_pulses], int n) {
  for (int m = 0; m < pair_pulses; ++m) {
    if (positions[m] == n) return m;
  }
  return -1;
}

double energy(const double* x, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i] * x[i];
  return sum;
}

// The pitch part of a pair: the even subframe reads the pair's history, the odd one
// the same history advanced by one subframe.
void pitch_part(double out[pair_length], const double* history, const FrameParams& params, int pair) {
  decode_adaptive_excitation(fastest_vector_path(), compiled_table_set(), out, history, params.olp_lag[pair],
                             params.sub[2 * pair].lag_offset, params.sub[2 * pair].gain_index, rate_63);
  decode_adaptive_excitation(fastest_vector_path(), compiled_table_set(), out + subframe_length,
                             history + subframe_length, params.olp_lag[pair], params.sub[2 * pair + 1].lag_offset,
                             params.sub[2 * pair + 1].gain_index, rate_63);
}

class CngExcitationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params.erased = 7;
    params.lsp_index = 0x123456;
    params.olp_lag[0] = params.olp_lag[1] = -1;
    for (SubframeParams& sub : params.sub) sub = {-1, -1, 41, 42, 43, 44, 45};
  }

  // Fills the history with a fixed pseudo-random signal of the given amplitude.
  void fill_history(double amplitude) {
    uint32_t state = 2024;
    for (double& h : history) {
      state = state * 1103515245u + 12345u;
      h = amplitude * (static_cast<double>((state >> 8) & 0xffff) / 32768.0 - 1.0);
    }
    std::copy(history, history + history_length, initial_history);
  }

  void run(double gain, int rate = rate_63) {
    cng_excitation(fastest_vector_path(), compiled_table_set(), gain, history, out, seed, params, rate);
  }

  double history[history_length] = {};
  double initial_history[history_length] = {};
  double out[frame_length] = {};
  int16_t seed = cng_seed_start;
  FrameParams params{};
};

TEST_F(CngExcitationTest, DrawsFromStartSeedAndWritesOnlyPitchFields) {
  run(0.0);

  EXPECT_EQ(params.olp_lag[0], 129);
  EXPECT_EQ(params.olp_lag[1], 137);
  const int gain_index[4] = {34, 31, 18, 35};
  const int lag_offset[4] = {1, 0, 1, 3};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(params.sub[s].gain_index, gain_index[s]) << "subframe " << s;
    EXPECT_EQ(params.sub[s].lag_offset, lag_offset[s]) << "subframe " << s;
    EXPECT_EQ(params.sub[s].fcb_gain_index, 41);
    EXPECT_EQ(params.sub[s].grid, 42);
    EXPECT_EQ(params.sub[s].train_flag, 43);
    EXPECT_EQ(params.sub[s].pulse_signs, 44);
    EXPECT_EQ(params.sub[s].pulse_positions, 45);
  }
  EXPECT_EQ(params.erased, 7);
  EXPECT_EQ(params.lsp_index, 0x123456);

  int16_t expected_seed = cng_seed_start;
  for (int draw = 0; draw < 30; ++draw) rand_next(expected_seed);
  EXPECT_EQ(seed, expected_seed);
}

TEST_F(CngExcitationTest, ZeroHistoryAndZeroGainStaySilent) {
  run(0.0);
  for (double v : out) ASSERT_EQ(v, 0.0);
  for (double h : history) ASSERT_EQ(h, 0.0);
}

// With nothing to repeat, pair 0 is its 11 pulses alone, solved to the target energy.
TEST_F(CngExcitationTest, ZeroHistoryPairIsPulsesAtTargetEnergy) {
  const double gain = 100.0;
  run(gain);

  const double amplitude = gain * std::sqrt(120.0 / 11.0);
  for (int n = 0; n < pair_length; ++n) {
    const int m = pulse_at(pair0_positions, n);
    if (m < 0) {
      EXPECT_EQ(out[n], 0.0) << "sample " << n;
    } else {
      EXPECT_NEAR(out[n], pair0_signs[m] * amplitude, 1e-9) << "sample " << n;
    }
  }
  const double target = gain * gain * 120.0;
  EXPECT_NEAR(energy(out, pair_length), target, target * 1e-12);
}

// Pair 1 repeats pair 0's excitation through the pitch taps, adds its own pulses on
// top, and still meets the target; the history ends with the frame's last samples.
TEST_F(CngExcitationTest, SecondPairBuildsOnFirst) {
  const double gain = 100.0;
  run(gain);

  double history_after_pair0[history_length] = {};
  std::copy(out, out + pair_length, history_after_pair0 + history_length - pair_length);
  double pitch[pair_length];
  pitch_part(pitch, history_after_pair0, params, 1);

  const double* pair1 = out + pair_length;
  double pulse_size = -1.0;
  for (int n = 0; n < pair_length; ++n) {
    if (pulse_at(pair1_positions, n) < 0) {
      EXPECT_EQ(pair1[n], pitch[n]) << "sample " << n;
      continue;
    }
    const double size = std::fabs(pair1[n] - pitch[n]);
    EXPECT_GT(size, 0.0) << "sample " << n;
    if (pulse_size < 0.0) pulse_size = size;
    EXPECT_NEAR(size, pulse_size, 1e-9) << "sample " << n;
  }
  const double target = gain * gain * 120.0;
  EXPECT_NEAR(energy(pair1, pair_length), target, target * 1e-12);

  for (int k = 0; k < history_length; ++k) {
    EXPECT_EQ(history[k], out[frame_length - history_length + k]) << "history " << k;
  }
}

TEST_F(CngExcitationTest, PulseAmplitudeIsLimited) {
  run(1e4);  // would need pulses of 33029
  for (int m = 0; m < pair_pulses; ++m) EXPECT_EQ(out[pair0_positions[m]], pair0_signs[m] * 5000.0);
}

// Gain 0 on a live history: no amplitude can cancel the pitch energy, so the pulses
// take the closest one, which zeroes the signed sum at the pulse positions.
TEST_F(CngExcitationTest, NoRealRootTakesClosestAmplitude) {
  fill_history(300.0);
  run(0.0);

  double pitch[pair_length];
  pitch_part(pitch, initial_history, params, 0);
  double signed_sum = 0.0;
  double scale = 0.0;
  for (int n = 0; n < pair_length; ++n) {
    const int m = pulse_at(pair0_positions, n);
    if (m < 0) {
      EXPECT_EQ(out[n], pitch[n]) << "sample " << n;
    } else {
      signed_sum += out[n] * pair0_signs[m];
      scale += std::fabs(pitch[n]);
    }
  }
  ASSERT_GT(scale, 0.0);
  EXPECT_NEAR(signed_sum, 0.0, scale * 1e-12);
}

// Enough gain for a real root: the pair meets its target with the root of smaller
// magnitude (the two roots sum to -2 S / 11).
TEST_F(CngExcitationTest, RealRootTakesSmallerAmplitude) {
  const double gain = 300.0;
  fill_history(200.0);
  run(gain);

  double pitch[pair_length];
  pitch_part(pitch, initial_history, params, 0);
  double s = 0.0;
  for (int m = 0; m < pair_pulses; ++m) s += pitch[pair0_positions[m]] * pair0_signs[m];
  const int first = pair0_positions[0];
  const double g = (out[first] - pitch[first]) * pair0_signs[0];
  const double other_root = -2.0 * s / 11.0 - g;
  ASSERT_GT(std::fabs(s), 1.0);
  EXPECT_LT(std::fabs(g), std::fabs(other_root));

  const double target = gain * gain * 120.0;
  EXPECT_NEAR(energy(out, pair_length), target, target * 1e-12);
}

TEST_F(CngExcitationTest, ClipsToSixteenBits) {
  fill_history(1e6);
  run(1e4);

  int at_bounds = 0;
  for (double v : out) {
    const bool bound = v == 32767.0 || v == -32768.0;
    at_bounds += bound;
    EXPECT_TRUE(bound || (v >= -32767.5 && v <= 32766.5)) << v;
  }
  EXPECT_GT(at_bounds, 0);
  for (int k = 0; k < history_length; ++k) EXPECT_EQ(history[k], out[frame_length - history_length + k]);
}

// Comfort-noise lags are all 123 or more, where both rates decode the pitch gain
// rows from the 170-row book: the noise does not depend on the rate.
TEST_F(CngExcitationTest, BothRatesGiveTheSameNoise) {
  fill_history(3000.0);
  run(800.0, rate_63);
  double at_63[frame_length];
  std::copy(out, out + frame_length, at_63);
  std::copy(initial_history, initial_history + history_length, history);
  seed = cng_seed_start;
  run(800.0, rate_53);
  for (int n = 0; n < frame_length; ++n) ASSERT_EQ(out[n], at_63[n]) << n;
}

}  // namespace
}  // namespace g7231
