#include "tools/corpus/speech_activity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "codec/common/dimensions.h"

namespace g7231::tools {
namespace {

// A frame of a square wave whose mean square is `level_db` relative to full scale.
void append_frame(std::vector<double>& samples, double level_db) {
  const double amplitude = 32768.0 * std::pow(10.0, level_db / 20.0);
  for (int n = 0; n < frame_length; ++n) samples.push_back(n % 2 == 0 ? amplitude : -amplitude);
}

TEST(SpeechActivity, KeepsFramesAboveTheFloorAndWithinRangeOfTheLoudest) {
  std::vector<double> samples;
  const double levels[] = {-10.0, -49.9, -50.1, -69.0, -71.0};
  for (double level : levels) append_frame(samples, level);
  samples.insert(samples.end(), frame_length, 0.0);          // digital silence
  samples.insert(samples.end(), frame_length - 1, 20000.0);  // partial frame, dropped
  EXPECT_EQ(active_speech_frames(samples), (std::vector<bool>{true, true, false, false, false, false}));

  // Without a loud frame the floor alone decides.
  std::vector<double> quiet;
  append_frame(quiet, -69.0);
  append_frame(quiet, -71.0);
  EXPECT_EQ(active_speech_frames(quiet), (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace g7231::tools
