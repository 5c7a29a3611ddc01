// Open-loop pitch: lag scan order, acceptance rules and the sliding window energy.
#include "codec/encoder/open_loop_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// The search as defined, every correlation a plain ascending sum.
int reference_open_loop_pitch(const double buffer[frame_buffer_length], int start) {
  double energy = 0.0;
  for (int n = 0; n < 120; ++n) energy += buffer[start - 17 + n] * buffer[start - 17 + n];
  int best_lag = 18;
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  for (int d = 18; d <= 142; ++d) {
    const double* y = buffer + start - d;
    energy = energy - y[120] * y[120] + y[0] * y[0];
    double corr = 0.0;
    for (int n = 0; n < 120; ++n) corr += buffer[start + n] * y[n];
    if (energy > 0.0 && corr > 0.0) {
      const double corr2 = corr * corr;
      const double diff = corr2 * best_energy - best_corr2 * energy;
      if (diff > 0.0 && (d - best_lag < 18 || diff > 0.25 * corr2 * best_energy)) {
        best_lag = d;
        best_energy = energy;
        best_corr2 = corr2;
      }
    }
  }
  return best_lag;
}

// Voiced-like buffers (a random period plus noise) put every lag band in play.
TEST(OpenLoopPitch, EveryPathMatchesTheSearchOnRandomSignals) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> period(18, 150);
  std::normal_distribution<double> noise(0.0, 300.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int p = period(random);
    double buffer[frame_buffer_length];
    for (int i = 0; i < frame_buffer_length; ++i) {
      buffer[i] = 2000.0 * std::sin(6.283185307179586 * i / p) + noise(random);
    }
    for (int start : starts) {
      const int expected = reference_open_loop_pitch(buffer, start);
      for (VectorPath path : testing::supported_vector_paths()) {
        EXPECT_EQ(open_loop_pitch(path, buffer, start), expected) << "trial " << trial << ", start " << start;
      }
    }
  }
}

}  // namespace
}  // namespace g7231
