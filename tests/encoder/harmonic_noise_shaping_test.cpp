// Harmonic noise shaping: lag search around the open-loop lag, gain rule and the filter.
#include "codec/encoder/harmonic_noise_shaping.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace g7231 {
namespace {

TEST(HarmonicNoiseParams, SilenceKeepsTheOpenLoopLagWithoutGain) {
  const double buffer[frame_buffer_length] = {};
  for (int olp : {18, 60, 142}) {
    for (int s = 0; s < subframe_count; ++s) {
      const HarmonicParams p = harmonic_noise_params(buffer, history_length + subframe_length * s, olp);
      EXPECT_EQ(p.lag, olp) << olp << " " << s;
      EXPECT_EQ(p.gain, 0.0) << olp << " " << s;
    }
  }
}

// Samples given by their position relative to start (negative: history, -L is seen by lag L).
struct HarmonicCase {
  const char* name;
  int start;
  int olp;
  std::vector<std::pair<int, double>> samples;
  int lag;
  double gain;
};

// x has its pulse at 0, so only lags meeting a history sample at -d correlate; extra samples
// at 30..33 add subframe energy that no candidate lag sees.
const HarmonicCase harmonic_cases[] = {
    {"correlation below lagged energy scales the gain", 205, 80, {{0, 1}, {-82, 2}}, 82, 0.3125 * 2 / 4},
    {"correlation above lagged energy gives the full gain", 205, 80, {{0, 1}, {-82, 0.5}}, 82, 0.3125},
    {"squared normalised correlation of exactly 0.375 gives no gain but keeps the lag", 205, 80,
     {{0, 3}, {30, 3}, {31, 2}, {32, 1}, {33, 1}, {-82, 1}}, 82, 0.0},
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
    const HarmonicParams p = harmonic_noise_params(buffer, c.start, c.olp);
    EXPECT_EQ(p.lag, c.lag) << c.name;
    EXPECT_EQ(p.gain, c.gain) << c.name;
  }
}

TEST(HarmonicNoiseFilter, FiltersOneSubframeFromTheBuffer) {
  double buffer[frame_buffer_length];
  for (int i = 0; i < frame_buffer_length; ++i) buffer[i] = i;
  struct Case {
    int offset;
    HarmonicParams params;
  };
  for (const Case c : {Case{60, {40, 0.25}}, Case{0, {145, 0.3125}}, Case{180, {15, 0.0}}}) {
    double frame[frame_length];
    for (double& v : frame) v = -1.0;
    harmonic_noise_filter(frame, buffer, c.offset, c.params);
    for (int n = 0; n < frame_length; ++n) {
      const int i = history_length + n;
      const bool inside = n >= c.offset && n < c.offset + subframe_length;
      const double expected = inside ? i - c.params.gain * (i - c.params.lag) : -1.0;
      EXPECT_EQ(frame[n], expected) << "offset " << c.offset << " n " << n;
    }
  }
}

}  // namespace
}  // namespace g7231
