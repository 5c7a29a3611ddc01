#include "tools/corpus/voice_balance.h"

#include <gtest/gtest.h>

#include "codec/common/dimensions.h"

namespace g7231::tools {
namespace {

// A recording of the given voice whose frames are all active speech.
Recording loud(const char* voice, int frames) {
  Recording recording{voice, std::vector<double>(static_cast<std::size_t>(frames * frame_length))};
  for (std::size_t n = 0; n < recording.samples.size(); ++n) recording.samples[n] = n % 2 == 0 ? 8000.0 : -8000.0;
  recording.voice = voice;
  return recording;
}

TEST(VoiceBalance, CapsTheActiveFramesOfEachVoice) {
  std::vector<Recording> recordings = {loud("large", 10), loud("small", 5), loud("large", 30), loud("capped", 8)};
  recordings.push_back(Recording{"silent", std::vector<double>(3 * frame_length, 0.0)});
  recordings.back().voice = "silent";
  balance_voices(recordings, 8.0);
  EXPECT_DOUBLE_EQ(recordings[0].weight, 0.2);  // 8 of the voice's 40 frames
  EXPECT_DOUBLE_EQ(recordings[1].weight, 1.0);  // below the cap: as it is
  EXPECT_DOUBLE_EQ(recordings[2].weight, 0.2);
  EXPECT_DOUBLE_EQ(recordings[3].weight, 1.0);  // exactly at the cap
  EXPECT_DOUBLE_EQ(recordings[4].weight, 1.0);  // no active frames
}

}  // namespace
}  // namespace g7231::tools
