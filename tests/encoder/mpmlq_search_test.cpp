// Multipulse search at 6.3 kbit/s: pulse choice, pulse train, fallback and position packing.
#include "codec/encoder/mpmlq_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "codec/common/fixed_excitation.h"
#include "codec/common/rates.h"
#include "codec/encoder/fixed_codebook_search.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "codec/common/table_set.h"

namespace g7231 {
namespace {

struct Pulse {
  int position;
  double value;
};

void expect_excitation(const double x[subframe_length], const std::vector<Pulse>& pulses) {
  double expected[subframe_length] = {};
  for (const Pulse& p : pulses) expected[p.position] += p.value;
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], expected[n]) << "sample " << n;
}

class MpmlqSearchTest : public ::testing::Test {
 protected:
  // Runs the 6.3 kbit/s search of subframe s with the given base lag.
  SubframeParams search(double target[subframe_length], const double h[subframe_length], int s, int base_lag) {
    FrameParams params{};
    params.olp_lag[s / 2] = base_lag;
    double response[subframe_length];
    for (int n = 0; n < subframe_length; ++n) response[n] = h[n];
    int budget = acelp_budget_per_frame;  // not spent at this rate
    fixed_codebook_search(compiled_table_set(), target, response, params, s, rate_63, budget);
    return params.sub[s];
  }
};

void decaying_response(double h[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) h[n] = std::pow(0.8, n);
}

// Every correlation is 0: both grids put their first pulse last, the estimate is k = 2 and
// the candidate of least filtered energy wins, so the excitation is not zero.
TEST_F(MpmlqSearchTest, ZeroTargetGivesAlternatingPulsesAtTheEndOfGridOne) {
  double h[subframe_length];
  decaying_response(h);
  double target[subframe_length] = {};
  const SubframeParams sub = search(target, h, 0, 60);
  EXPECT_EQ(sub.grid, 1);
  EXPECT_EQ(sub.fcb_gain_index, 0);
  EXPECT_EQ(sub.train_flag, 0);
  EXPECT_EQ(sub.pulse_positions, 593774);
  EXPECT_EQ(sub.pulse_signs, 42);
  expect_excitation(target, {{49, -2}, {51, 2}, {53, -2}, {55, 2}, {57, -2}, {59, 2}});
}

// Unit response, five pulses, target 7 at 0 and 3 at 2: the first pulse's correlation 7 lies
// midway between the levels 6 and 8, the higher one is the estimate, so levels 4 to 12 are
// tried and 4 (criterion 20 A - 5 A^2 = 0) wins; level 2 (criterion 20) is never tried.
TEST_F(MpmlqSearchTest, AmplitudeEstimateTieKeepsTheHigherLevel) {
  const double h[subframe_length] = {1.0};
  double target[subframe_length] = {7.0, 0.0, 3.0};
  const SubframeParams sub = search(target, h, 1, 60);
  EXPECT_EQ(sub.grid, 0);
  EXPECT_EQ(sub.fcb_gain_index, 1);
  EXPECT_EQ(sub.pulse_positions, 0);
  EXPECT_EQ(sub.pulse_signs, 0);
  expect_excitation(target, {{0, 4}, {2, 4}, {4, 4}, {6, 4}, {8, 4}});
}

// With a unit impulse response the target is the excitation itself, so a target that is a
// pulse-trained pattern of six pulses is fitted exactly only by the pulse-train search.
TEST_F(MpmlqSearchTest, PulseTrainIsFoundOnlyBelowLag58) {
  constexpr double A = 36.0;  // fcb_gain_table[7]
  const double h[subframe_length] = {1.0};
  const struct {
    int period;  // of the target's pulse train
    int base_lag;
    int train_flag;
  } cases[] = {{20, 20, 1}, {57, 57, 1}, {58, 58, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_lag);
    double pattern[subframe_length] = {};
    for (int p = 1; p <= 11; p += 2) pattern[p] = A;
    double target[subframe_length];
    pitch_train(target, pattern, c.period);
    double expected[subframe_length];
    for (int n = 0; n < subframe_length; ++n) expected[n] = target[n];

    const SubframeParams sub = search(target, h, 0, c.base_lag);
    EXPECT_EQ(sub.train_flag, c.train_flag);
    if (c.train_flag == 0) continue;
    EXPECT_EQ(sub.grid, 1);
    EXPECT_EQ(sub.fcb_gain_index, 7);
    EXPECT_EQ(sub.pulse_positions, 0);
    EXPECT_EQ(sub.pulse_signs, 0);
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(target[n], expected[n]) << "sample " << n;
  }
}

// A NaN target makes every comparison fail: the first candidate of the plain search is coded,
// grid 0 with gain index k - 2 and its pulses on the first free positions, all positive;
// a later pulse-train search must not replace it.
TEST_F(MpmlqSearchTest, NanTargetCodesTheFirstPlainCandidate) {
  double h[subframe_length];
  decaying_response(h);
  for (int base_lag : {60, 20}) {
    SCOPED_TRACE(base_lag);
    double target[subframe_length];
    for (double& x : target) x = std::numeric_limits<double>::quiet_NaN();
    const SubframeParams sub = search(target, h, 0, base_lag);
    EXPECT_EQ(sub.grid, 0);
    EXPECT_EQ(sub.fcb_gain_index, 0);
    EXPECT_EQ(sub.train_flag, 0);
    EXPECT_EQ(sub.pulse_positions, 0);
    EXPECT_EQ(sub.pulse_signs, 0);
    expect_excitation(target, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}});
  }
}

TEST(MpmlqPack, PositionAndSignCodes) {
  constexpr double A = 4.0;
  const struct {
    int subframe, grid;
    std::vector<Pulse> pulses;
    int positions, signs;
  } cases[] = {
      {1, 1, {{1, A}, {9, -A}, {21, A}, {41, A}, {59, -A}}, 10095, 9},
      {0, 0, {{0, A}, {2, A}, {4, A}, {6, A}, {8, A}, {10, -A}}, 0, 1},
      {0, 0, {{48, -A}, {50, A}, {52, A}, {54, A}, {56, A}, {58, A}}, 593774, 32},
      {1, 0, {{50, A}, {52, A}, {54, A}, {56, A}, {58, -A}}, 142505, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positions);
    double excitation[subframe_length] = {};
    for (const Pulse& p : c.pulses) excitation[p.position] = p.value;
    MpmlqCandidate best{};
    best.grid = c.grid;
    best.fcb_gain_index = 1;
    best.train_flag = 1;
    SubframeParams sub{};
    mpmlq_pack(excitation, sub, best, pulses_per_subframe[c.subframe]);
    EXPECT_EQ(sub.pulse_positions, c.positions);
    EXPECT_EQ(sub.pulse_signs, c.signs);
    EXPECT_EQ(sub.grid, c.grid);
    EXPECT_EQ(sub.fcb_gain_index, 1);
    EXPECT_EQ(sub.train_flag, 1);
  }
}

}  // namespace
}  // namespace g7231
