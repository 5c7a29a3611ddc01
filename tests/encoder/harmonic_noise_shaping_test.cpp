// Harmonic noise shaping: lag search around the open-loop lag, gain rule and the filter.
#include "codec/encoder/harmonic_noise_shaping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// Checks the lag search and gain rule on silence, on hand-built pulses and on noisy sines, then
// the filter on a ramp. Each parameter test runs on every supported vector path and expects exact
// results, so the paths have to agree with one another. The hand-built cases pin down single rules
// such as ties and thresholds, while the random ones compare against a plain search written out
// here. The filter is tested apart from the search, with lag and gain given directly.
TEST(HarmonicNoiseParams, SilenceKeepsTheOpenLoopLagWithoutGain) {
  const double buffer[frame_buffer_length] = {};
  for (int olp : {18, 60, 142}) {
    for (int s = 0; s < subframe_count; ++s) {
      for (VectorPath path : testing::supported_vector_paths()) {
        const HarmonicParams p = harmonic_noise_params(path, buffer, history_length + subframe_length * s, olp);
        EXPECT_EQ(p.lag, olp) << olp << " " << s;
        EXPECT_EQ(p.gain, 0.0) << olp << " " << s;
      }
    }
  }
}

// Samples given by their position relative to start (negative: history, -L is seen by lag L).
struct HarmonicCase {
  const char* name;
  // Buffer index of the subframe's first sample. A sample at -d lands at start - d, so start must
  // be at least as large as the longest lag tried, olp + 3.
  int start;
  int olp;
  std::vector<std::pair<int, double>> samples;
  int lag;
  // Written as 0.3125 * correlation / lagged energy, evaluated left to right, because the
  // comparison allows no rounding difference.
  double gain;
};

// x has its pulse at 0, so only lags meeting a history sample at -d correlate; extra samples
// at 30..33 add subframe energy that no candidate lag sees.
const HarmonicCase harmonic_cases[] = {
    {"correlation below lagged energy scales the gain", 205, 80, {{0, 1}, {-82, 2}}, 82, 0.3125 * 2 / 4},
    {"correlation above lagged energy gives the full gain", 205, 80, {{0, 1}, {-82, 0.5}}, 82, 0.3125},
    {"squared normalised correlation of exactly 0.375 gives no gain but keeps the lag",
     205,
     80,
     {{0, 3}, {30, 3}, {31, 2}, {32, 1}, {33, 1}, {-82, 1}},
     82,
     0.0},
    {"just above 0.375 gives a gain", 205, 80, {{0, 3}, {30, 3}, {31, 2}, {32, 1}, {-82, 1}}, 82, 0.3125},
    {"a tie keeps the shorter lag", 265, 80, {{0, 1}, {-78, 1}, {-20, 1}, {-82, 1}}, 78, 0.3125 * 1 / 2},
    {"negative correlation is skipped", 265, 80, {{0, 1}, {-78, -1}, {-82, 1}}, 82, 0.3125 * 1 / 2},
    {"shortest lag olp - 3", 145, 18, {{0, 1}, {-15, 2}}, 15, 0.3125 * 2 / 5},
    {"longest lag olp + 3", 145, 142, {{0, 1}, {-145, 2}}, 145, 0.3125 * 2 / 4},
};

TEST(HarmonicNoiseParams, LagAndGainRules) {
  for (const HarmonicCase& c : harmonic_cases) {
    double buffer[frame_buffer_length] = {};
    for (const auto& [position, value] : c.samples) buffer[c.start + position] = value;
    for (VectorPath path : testing::supported_vector_paths()) {
      const HarmonicParams p = harmonic_noise_params(path, buffer, c.start, c.olp);
      EXPECT_EQ(p.lag, c.lag) << c.name;
      EXPECT_EQ(p.gain, c.gain) << c.name;
    }
  }
}

// The search as defined, every sum a plain ascending one.
HarmonicParams reference_params(const double buffer[frame_buffer_length], int start, int olp) {
  // The longest lag reads back to x[-(olp + 3)], so an olp of 142 needs a start of at least 145.
  const double* x = buffer + start;
  double energy = 0.0;
  for (int n = 0; n < 60; ++n) energy += x[n] * x[n];
  int best = -1;
  // With 1.0 here and 0.0 for the squared correlation, the first lag that correlates positively
  // wins, since its test becomes 0 < corr * corr.
  double best_energy = 1.0;
  double best_corr2 = 0.0;
  double best_corr = 0.0;
  for (int i = 0; i <= 6; ++i) {
    const double* y = x - (olp - 3 + i);
    double corr = 0.0;
    double lagged_energy = 0.0;
    for (int n = 0; n < 60; ++n) corr += x[n] * y[n];
    for (int n = 0; n < 60; ++n) lagged_energy += y[n] * y[n];
    // Squaring would hide the sign of a negative correlation, so it is dropped here; a positive
    // lagged energy also keeps the later division away from zero.
    if (lagged_energy <= 0.0 || corr <= 0.0) continue;
    // Compares corr * corr / lagged_energy with the best so far by cross-multiplying, without a
    // division. The test is strict, so at equal ratios the earlier, shorter lag stays: with both
    // energies 2 and both correlations 1, 2 < 2 fails.
    if (lagged_energy * best_corr2 < best_energy * (corr * corr)) {
      best = i;
      best_energy = lagged_energy;
      best_corr2 = corr * corr;
      best_corr = corr;
    }
  }
  if (best < 0) return HarmonicParams{olp, 0.0};
  HarmonicParams params{olp - 3 + best, 0.0};
  // With a correlation of 3, a lagged energy of 1 and a subframe energy of 24, this asks 9 > 9 and
  // the gain stays 0; an energy of 23 gives 9 > 8.625 and passes. The lag is kept either way.
  if (best_corr2 > 0.375 * best_energy * energy) {
    // The ratio is capped at 1: correlation 2 over energy 4 gives 0.15625, while 1 over 0.5 energy
    // gives no more than 0.3125.
    params.gain = best_corr > best_energy ? 0.3125 : 0.3125 * best_corr / best_energy;
  }
  return params;
}

// Voiced-like buffers around every open-loop lag band, in every subframe, on every path.
TEST(HarmonicNoiseParams, EveryPathMatchesTheSearchOnRandomSignals) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> lag(18, 142);
  std::normal_distribution<double> noise(0.0, 500.0);
  for (int trial = 0; trial < 100; ++trial) {
    const int olp = lag(random);
    double buffer[frame_buffer_length];
    for (int i = 0; i < frame_buffer_length; ++i) {
      // The period lies within 2 samples of olp, inside the 3 that the search covers on each side:
      // trial 4 with olp 100 gives 102.
      buffer[i] = 3000.0 * std::sin(6.283185307179586 * i / (olp + trial % 5 - 2)) + noise(random);
    }
    for (int s = 0; s < subframe_count; ++s) {
      const int start = history_length + subframe_length * s;
      const HarmonicParams expected = reference_params(buffer, start, olp);
      for (VectorPath path : testing::supported_vector_paths()) {
        const HarmonicParams p = harmonic_noise_params(path, buffer, start, olp);
        EXPECT_EQ(p.lag, expected.lag) << "trial " << trial << " subframe " << s;
        // Comparing bits also tells 0.0 from -0.0 and shows a last-digit difference, such as one
        // from adding the terms in another order.
        EXPECT_EQ(std::bit_cast<uint64_t>(p.gain), std::bit_cast<uint64_t>(expected.gain))
            << "trial " << trial << " subframe " << s;
      }
    }
  }
}

TEST(HarmonicNoiseFilter, FiltersOneSubframeFromTheBuffer) {
  double buffer[frame_buffer_length];
  // Each sample equals its own index, so reading from a wrong lag or offset changes the result.
  for (int i = 0; i < frame_buffer_length; ++i) buffer[i] = i;
  struct Case {
    int offset;
    HarmonicParams params;
  };
  // A middle, the first and the last subframe, with the longest lag, 145, where it reaches
  // furthest back; gain 0 must copy the buffer unchanged.
  for (const Case c : {Case{60, {40, 0.25}}, Case{0, {145, 0.3125}}, Case{180, {15, 0.0}}}) {
    double frame[frame_length];
    // The filtered ramp is positive for these gains, so a -1 can only be a sample the filter left
    // alone.
    for (double& v : frame) v = -1.0;
    harmonic_noise_filter(frame, buffer, c.offset, c.params);
    for (int n = 0; n < frame_length; ++n) {
      const int i = history_length + n;
      const bool inside = n >= c.offset && n < c.offset + subframe_length;
      // For i = 205, lag 40 and gain 0.25 this is 205 - 0.25 * 165 = 163.75. The gains are
      // multiples of 1/16, so the values are exact in a double.
      const double expected = inside ? i - c.params.gain * (i - c.params.lag) : -1.0;
      EXPECT_EQ(frame[n], expected) << "offset " << c.offset << " n " << n;
    }
  }
}

}  // namespace
}  // namespace g7231
