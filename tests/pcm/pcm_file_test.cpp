// 16-bit samples on file, low byte first.
#include "pcm/pcm_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g7231 {
namespace {

// A read stream over bytes; bytes must outlive it.
std::FILE* reading(std::string& bytes) { return fmemopen(bytes.data(), bytes.size(), "rb"); }

// More samples than one block, so that the writer's blocks follow each other in order.
TEST(PcmFile, WritesLowByteFirstAcrossBlocks) {
  int16_t samples[300];
  for (int i = 0; i < 300; ++i) samples[i] = static_cast<int16_t>(i % 3 == 0 ? -3 : i % 3 == 1 ? 258 : 32767);
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  EXPECT_EQ(write_pcm_frame(samples, 300, f), 300);
  std::fclose(f);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += std::string("\xfd\xff\x02\x01\xff\x7f", 6);
  EXPECT_EQ(std::string(buffer, size), expected);
  std::free(buffer);
}

TEST(PcmFile, ReadPcmPadsShortBlocksWithZeros) {
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += std::string("\x00\x80", 2);  // -32768
  std::FILE* f = reading(bytes);
  int16_t samples[240];
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (int i = 0; i < 240; ++i) EXPECT_EQ(samples[i], i < 50 ? -32768 : 0) << i;
  std::fclose(f);

  bytes = std::string(480, '\x01') + "\x7f";
  f = reading(bytes);
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 240);
  EXPECT_EQ(samples[239], 257);
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (int16_t s : samples) EXPECT_EQ(s, 0);
  std::fclose(f);
}

}  // namespace
}  // namespace g7231
