// Whole recordings read from 16-bit little-endian files.
#include "pcm/pcm_recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace g7231 {
namespace {

TEST(PcmRecording, ReadsAWholeFileLowByteFirstAndRefusesWhatItCannotRead) {
  testing::ScratchDir dir;
  // Longer than one read block, with an odd last byte that is dropped.
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += std::string(i % 2 ? "\x34\x12" : "\xff\x80", 2);
  testing::write_file(dir.path("speech.pcm"), bytes + "\x7f");
  std::vector<double> samples;
  ASSERT_TRUE(read_pcm_file(dir.path("speech.pcm"), samples));
  ASSERT_EQ(samples.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(samples[i], i % 2 ? 0x1234 : -32513) << i;

  testing::write_file(dir.path("empty.pcm"), "");
  EXPECT_TRUE(read_pcm_file(dir.path("empty.pcm"), samples));
  EXPECT_TRUE(samples.empty());

  for (const std::string& unreadable : {dir.path("missing.pcm"), dir.path("")}) {
    samples.assign(3, 1.0);
    EXPECT_FALSE(read_pcm_file(unreadable, samples)) << unreadable;
    EXPECT_TRUE(samples.empty()) << unreadable;
  }
}

}  // namespace
}  // namespace g7231
