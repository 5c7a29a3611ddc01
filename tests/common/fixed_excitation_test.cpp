#include "codec/common/fixed_excitation.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"

namespace g7231 {
namespace {

constexpr int amplitude_index = 5;  // fcb_gain_table entry 18.0
constexpr double amplitude = 18.0;

struct Pulse {
  int position;
  double value;
};

void expect_pulses(const double out[subframe_length], const std::vector<Pulse>& pulses) {
  double expected[subframe_length] = {};
  for (const Pulse& p : pulses) expected[p.position] = p.value;
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(out[n], expected[n]) << "sample " << n;
}

SubframeParams subframe(int positions, int signs, int grid) {
  SubframeParams sub{};
  sub.lag_offset = 1;
  sub.fcb_gain_index = amplitude_index;
  sub.pulse_positions = positions;
  sub.pulse_signs = signs;
  sub.grid = grid;
  return sub;
}

TEST(FixedExcitationTest, MpmlqPositionCodes) {
  constexpr double A = amplitude;
  const struct {
    int subframe, positions, signs, grid;
    std::vector<Pulse> pulses;
  } cases[] = {
      {0, 0, 0, 0, {{0, A}, {2, A}, {4, A}, {6, A}, {8, A}, {10, A}}},
      {0, 593774, 0, 0, {{48, A}, {50, A}, {52, A}, {54, A}, {56, A}, {58, A}}},
      {0, 593775, 0, 0, {}},
      {0, 0, 0x20, 1, {{1, -A}, {3, A}, {5, A}, {7, A}, {9, A}, {11, A}}},
      {0, 0, 0x01, 0, {{0, A}, {2, A}, {4, A}, {6, A}, {8, A}, {10, -A}}},
      {1, 0, 16, 1, {{1, -A}, {3, A}, {5, A}, {7, A}, {9, A}}},
      {1, 142505, 0x1f, 1, {{51, -A}, {53, -A}, {55, -A}, {57, -A}, {59, -A}}},
      {3, 142506, 0, 0, {}},
      // The first candidate is skipped (code >= 118755), the rest of the code is 1.
      {2, 118756, 0, 0, {{2, A}, {4, A}, {6, A}, {8, A}, {10, A}, {14, A}}},
  };
  for (const auto& c : cases) {
    double out[subframe_length];
    SCOPED_TRACE(testing::Message() << "subframe " << c.subframe << " code " << c.positions);
    decode_fixed_excitation(compiled_table_set(), out, subframe(c.positions, c.signs, c.grid), 40, c.subframe, rate_63);
    expect_pulses(out, c.pulses);
  }
}

TEST(FixedExcitationTest, MpmlqPulseTrainUsesTheBaseLag) {
  constexpr double A = amplitude;
  SubframeParams sub = subframe(0, 0, 1);
  sub.train_flag = 1;
  sub.lag_offset = 3;  // the subframe's own lag would be 22
  double out[subframe_length];
  decode_fixed_excitation(compiled_table_set(), out, sub, 20, 1, rate_63);
  std::vector<Pulse> expected;
  for (int copy = 0; copy < 3; ++copy) {
    for (int p = 1; p <= 9; p += 2) expected.push_back({p + 20 * copy, A});
  }
  expect_pulses(out, expected);

  // No train at a base lag of 60 or more, and none for a code at the limit.
  decode_fixed_excitation(compiled_table_set(), out, sub, 60, 1, rate_63);
  expect_pulses(out, {{1, A}, {3, A}, {5, A}, {7, A}, {9, A}});
  sub.pulse_positions = 142506;
  decode_fixed_excitation(compiled_table_set(), out, sub, 20, 1, rate_63);
  expect_pulses(out, {});
}

TEST(FixedExcitationTest, PitchTrainRepeatsTheInputPattern) {
  const struct {
    int period;
    std::vector<Pulse> in, out;
  } cases[] = {
      {20, {{3, 1.0}}, {{3, 1.0}, {23, 1.0}, {43, 1.0}}},
      {25, {{3, 1.0}}, {{3, 1.0}, {28, 1.0}, {53, 1.0}}},
      {60, {{3, 1.0}, {59, 2.0}}, {{3, 1.0}, {59, 2.0}}},
      {200, {{0, 1.0}}, {{0, 1.0}}},
      // Every copy is of the input as given: in[n] + in[n - T] + in[n - 2T].
      {20, {{0, 1.0}, {20, 1.0}}, {{0, 1.0}, {20, 2.0}, {40, 2.0}}},
      {18,
       {{1, 0.5}, {2, -4.0}},
       {{1, 0.5}, {2, -4.0}, {19, 0.5}, {20, -4.0}, {37, 0.5}, {38, -4.0}, {55, 0.5}, {56, -4.0}}},
  };
  for (const auto& c : cases) {
    double in[subframe_length] = {};
    for (const Pulse& p : c.in) in[p.position] = p.value;
    double out[subframe_length];
    SCOPED_TRACE(testing::Message() << "period " << c.period);
    pitch_train(out, in, c.period);
    expect_pulses(out, c.out);
    pitch_train(in, in, c.period);  // in place
    expect_pulses(in, c.out);
  }
}

TEST(FixedExcitationTest, AcelpTracksGridsAndSigns) {
  constexpr double A = amplitude;
  const struct {
    int positions, signs, grid;
    std::vector<Pulse> pulses;
  } cases[] = {
      {0, 15, 1, {{1, A}, {3, A}, {5, A}, {7, A}}},
      {0, 0, 1, {{1, -A}, {3, -A}, {5, -A}, {7, -A}}},
      {0, 0b0101, 0, {{0, A}, {2, -A}, {4, A}, {6, -A}}},
      // p = 1, 2, 3, 4 on tracks 0..3.
      {1 | 2 << 3 | 3 << 6 | 4 << 9, 15, 0, {{8, A}, {18, A}, {28, A}, {38, A}}},
      // Track 3 with p = 7 falls at 62 or 63 and is lost.
      {7 << 9, 15, 0, {{0, A}, {2, A}, {4, A}}},
      {7 << 9, 15, 1, {{1, A}, {3, A}, {5, A}}},
      // Track 2 with p = 7 falls at 60 or 61; track 1 with p = 7 at 58 or 59 stays.
      {7 << 6 | 7 << 3, 15, 0, {{0, A}, {58, A}, {6, A}}},
      {7 << 6 | 7 << 3, 15, 1, {{1, A}, {59, A}, {7, A}}},
  };
  for (const auto& c : cases) {
    double out[subframe_length];
    SubframeParams sub = subframe(c.positions, c.signs, c.grid);
    sub.gain_index = 0;  // offset 60: no sharpening
    SCOPED_TRACE(testing::Message() << "positions " << c.positions << " grid " << c.grid);
    decode_fixed_excitation(compiled_table_set(), out, sub, 20, 0, rate_53);
    expect_pulses(out, c.pulses);
  }
}

TEST(FixedExcitationTest, AcelpSharpening) {
  constexpr double A = amplitude;
  const std::vector<Pulse> plain = {{0, A}, {2, A}, {4, A}, {6, A}};
  double out[subframe_length];

  // L = 56 with row 4 (offset 1, gain 0.188324): T = 57 echoes out[0..2] into out[57..59].
  SubframeParams sub = subframe(0, 15, 0);
  sub.gain_index = 4;
  decode_fixed_excitation(compiled_table_set(), out, sub, 56, 0, rate_53);
  expect_pulses(out, {{0, A}, {2, A}, {4, A}, {6, A}, {57, 0.188324 * A}, {59, 0.188324 * A}});

  // T = 58 and T = 59 are below the subframe length but do not sharpen.
  decode_fixed_excitation(compiled_table_set(), out, sub, 57, 0, rate_53);  // row 4: T = 58
  expect_pulses(out, plain);
  sub.gain_index = 12;  // offset 2
  decode_fixed_excitation(compiled_table_set(), out, sub, 57, 0, rate_53);
  expect_pulses(out, plain);

  // Row 0 has offset 60: nothing at any lag.
  sub.gain_index = 0;
  sub.lag_offset = 0;
  decode_fixed_excitation(compiled_table_set(), out, sub, 18, 1, rate_53);
  expect_pulses(out, plain);

  // The echo runs in place: L = 20 + 2 - 1 with row 13 (offset -2, gain 0.368408) gives T = 19,
  // so each pulse returns at T, 2T, 3T with gains g, g^2, g^3.
  sub = subframe(0, 0b0001, 0);
  sub.gain_index = 13;
  sub.lag_offset = 2;
  decode_fixed_excitation(compiled_table_set(), out, sub, 20, 1, rate_53);
  const double g1 = 0.368408 * A;
  const double g2 = 0.368408 * g1;
  const double g3 = 0.368408 * g2;
  expect_pulses(out, {{0, A},
                      {2, -A},
                      {4, -A},
                      {6, -A},
                      {19, g1},
                      {21, -g1},
                      {23, -g1},
                      {25, -g1},
                      {38, g2},
                      {40, -g2},
                      {42, -g2},
                      {44, -g2},
                      {57, g3},
                      {59, -g3}});
}

TEST(FixedExcitationTest, SharpeningLookupAddsTheRowOffset) {
  const struct {
    int gain_index, lag;
    double gain;
  } cases[] = {{1, 40, 0.075958},  {4, 41, 0.188324},   {8, 39, 0.269867}, {12, 42, 0.354187},
               {13, 38, 0.368408}, {140, 39, 0.858978}, {0, 100, 0.0}};
  for (const auto& c : cases) {
    double gain = -1.0;
    EXPECT_EQ(sharpening_lookup(compiled_table_set(), 40, c.gain_index, gain), c.lag) << c.gain_index;
    EXPECT_EQ(gain, c.gain) << c.gain_index;
  }
}

}  // namespace
}  // namespace g7231
