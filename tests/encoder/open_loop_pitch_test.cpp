// Open-loop pitch: lag scan order, acceptance rules and the sliding window energy.
#include "codec/encoder/open_loop_pitch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

constexpr int starts[] = {145, 265};

TEST(OpenLoopPitch, SilenceGivesTheShortestLag) {
  const double buffer[frame_buffer_length] = {};
  for (VectorPath path : testing::supported_vector_paths()) {
    for (int start : starts) EXPECT_EQ(open_loop_pitch(path, buffer, start), 18) << start;
  }
}

// Lags 18..39 see no pulse; 80 and 120 correlate exactly as well as 40 and must not replace it.
TEST(OpenLoopPitch, PulseTrainGivesItsPeriodNotAMultiple) {
  double buffer[frame_buffer_length] = {};
  for (int i = 0; i < frame_buffer_length; i += 40) buffer[i] = 1.0;
  for (VectorPath path : testing::supported_vector_paths()) {
    for (int start : starts) EXPECT_EQ(open_loop_pitch(path, buffer, start), 40) << start;
  }
}

// Samples given by their position relative to start (negative: history).
struct PitchCase {
  const char* name;
  std::vector<std::pair<int, double>> samples;
  int expected;
};

// With x a single pulse at n = 119, lag d correlates only with the history sample at
// start + 119 - d, so each lag's correlation and window energy are set by hand.
// Lag 120 (history -1) is found first, with energy 2 + pad; the rival at 120 + k
// (history -1 - k) has energy 1 + pad and a normalised gain (2 + pad) / (1 + pad) higher.
const PitchCase pitch_cases[] = {
    {"near rival wins on a slight gain", {{119, 1}, {-1, 1}, {-18, 1}, {-30, 3}}, 137},
    // Lag 125 sees the extra sample at -125 that lag 120 does not: both have gain 1/2.
    {"near rival that only ties is rejected", {{119, 1}, {-1, 1}, {-6, 1}, {-125, 1}}, 120},
    {"far rival loses on a slight gain", {{119, 1}, {-1, 1}, {-19, 1}, {-30, 3}}, 120},
    {"far rival loses at exactly 4/3", {{119, 1}, {-1, 1}, {-19, 1}, {-30, 1}, {-31, 1}}, 120},
    {"far rival wins at 3/2", {{119, 1}, {-1, 1}, {-19, 1}, {-30, 1}}, 138},
    {"positive correlation is accepted", {{0, 1}, {-50, 1}}, 50},
    {"negative correlation is never accepted", {{0, -1}, {-50, 1}}, 18},
    // The lag-17 energy 1 + 2^54 rounds to 2^54, so once the large sample leaves the window
    // the sliding energy is 0 where the true energy of lag 112 is 1: lag 112 is rejected.
    {"sliding energy keeps its rounding", {{102, 134217728.0}, {-10, 1}}, 18},
};

TEST(OpenLoopPitch, AcceptanceRules) {
  for (const PitchCase& c : pitch_cases) {
    for (int start : starts) {
      double buffer[frame_buffer_length] = {};
      for (const auto& [position, value] : c.samples) buffer[start + position] = value;
      for (VectorPath path : testing::supported_vector_paths()) {
        EXPECT_EQ(open_loop_pitch(path, buffer, start), c.expected) << c.name << ", start " << start;
      }
    }
  }
}

}  // namespace
}  // namespace g7231
