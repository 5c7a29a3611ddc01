// Conversion between 16-bit files and doubles, and coded-frame lengths on file.
#include "cli/sample_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "codec/common/pcm_samples.h"

namespace g7231 {
namespace {

// The length is passed explicitly, so zero bytes inside the string reach the file. The rewind puts
// the code under test at byte 0. The caller owns the stream and must close it.
std::FILE* stream_with(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string bytes;
  // The int holds every byte value apart from EOF; narrowed to char first, a 0xff byte could be
  // taken for the end.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

TEST(SampleFiles, WritePcmRoundsHalvesAwayFromZeroAndSaturates) {
  const std::vector<std::pair<double, int>> cases = {
      {0.5, 1},          {-0.5, -1},         {0.49, 0},         {-0.49, 0},          {2.5, 3},
      {-2.5, -3},        {32766.4, 32766},   {32766.5, 32767},  {40000.0, 32767},    {-32767.5, -32768},
      {-32767.6, -32768}, {-1.0e9, -32768},  {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 32767}, {-std::numeric_limits<double>::infinity(), -32768}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(round_to_pcm(x), expected) << x;

  std::FILE* f = std::tmpfile();
  const double samples[3] = {-2.5, 258.0, 32766.5};
  EXPECT_EQ(write_pcm_frame(samples, 3, f), 3);
  // Samples are stored low byte first: -2.5 rounds to -3, which is 0xfffd, 258 is 0x0102, and
  // 32766.5 rounds to 32767, 0x7fff.
  EXPECT_EQ(contents(f), std::string("\xfd\xff\x02\x01\xff\x7f", 6));
  std::fclose(f);
}

TEST(SampleFiles, ReadPcmPadsShortBlocksWithZeros) {
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += std::string("\x00\x80", 2);  // -32768
  std::FILE* f = stream_with(bytes);
  double samples[240];
  // A short block returns 0 although its 50 samples are delivered, so the return value alone does
  // not tell whether data arrived.
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (int i = 0; i < 240; ++i) EXPECT_EQ(samples[i], i < 50 ? -32768.0 : 0.0) << i;
  std::fclose(f);

  // These 481 bytes are 240 samples of 0x0101, or 257, plus half a sample. The lone byte must not
  // turn into a value on the second read.
  f = stream_with(std::string(480, '\x01') + "\x7f");
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 240);
  EXPECT_EQ(samples[239], 257.0);
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (double s : samples) EXPECT_EQ(s, 0.0);
  std::fclose(f);
}

TEST(SampleFiles, CodedFrameLengthFollowsTheFirstByte) {
  // Only the two low bits count: 0xfc ends in 00 like 0, so it too has 24 bytes.
  const std::vector<std::pair<int, size_t>> cases = {{3, 1}, {7, 1}, {255, 1}, {2, 4}, {1, 20}, {0, 24}, {0xfc, 24}};
  for (const auto& [first, length] : cases) {
    uint8_t frame[24] = {};
    frame[0] = static_cast<uint8_t>(first);
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(write_coded_frame(frame, f));
    EXPECT_EQ(contents(f).size(), length) << first;
    std::fclose(f);
  }
}

TEST(SampleFiles, ReadCodedFrameKeepsOldBytesOfATruncatedFrame) {
  std::FILE* f = stream_with("\x03");
  uint8_t frame[24];
  EXPECT_EQ(read_coded_frame(frame, f), 0);
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(read_coded_frame(frame, f), -1);
  std::fclose(f);

  uint8_t buffer[24];
  for (int i = 0; i < 24; ++i) buffer[i] = static_cast<uint8_t>(100 + i);
  // The first byte announces 24 bytes but ten follow, and the read still returns 0. Entries 10 to
  // 23 keep their 110 to 123.
  f = stream_with(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
  EXPECT_EQ(read_coded_frame(buffer, f), 0);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(buffer[i], i < 10 ? i : 100 + i) << i;
  std::fclose(f);
}

}  // namespace
}  // namespace g7231
