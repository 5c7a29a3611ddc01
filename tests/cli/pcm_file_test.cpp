// Conversion between 16-bit little-endian files and doubles.
#include "cli/pcm_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "codec/common/pcm_samples.h"

namespace g7231 {
namespace {

// A read stream over bytes; bytes must outlive it.
std::FILE* reading(std::string& bytes) { return fmemopen(bytes.data(), bytes.size(), "rb"); }

TEST(PcmFile, WritePcmRoundsHalvesAwayFromZeroAndSaturates) {
  // Rounding comes before the limits matter: -32767.5 rounds away from zero to -32768, which still
  // fits, while 40000 and the infinities stop at the nearest limit. NaN has no nearest value and
  // must give 0.
  const std::vector<std::pair<double, int>> cases = {{0.5, 1},
                                                     {-0.5, -1},
                                                     {0.49, 0},
                                                     {-0.49, 0},
                                                     {2.5, 3},
                                                     {-2.5, -3},
                                                     {32766.4, 32766},
                                                     {32766.5, 32767},
                                                     {40000.0, 32767},
                                                     {-32767.5, -32768},
                                                     {-32767.6, -32768},
                                                     {-1.0e9, -32768},
                                                     {std::numeric_limits<double>::quiet_NaN(), 0},
                                                     {std::numeric_limits<double>::infinity(), 32767},
                                                     {-std::numeric_limits<double>::infinity(), -32768}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(round_to_pcm(x), expected) << x;

  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  const double samples[3] = {-2.5, 258.0, 32766.5};
  EXPECT_EQ(write_pcm_frame(samples, 3, f), 3);
  // The buffer pointer and size are only valid after a flush or close, so the stream is closed
  // before they are read.
  std::fclose(f);
  // Low byte first: -2.5 becomes -3, or 0xfffd; 258 is 0x0102; 32766.5 becomes 32767, or 0x7fff.
  EXPECT_EQ(std::string(buffer, size), std::string("\xfd\xff\x02\x01\xff\x7f", 6));
  std::free(buffer);
}

TEST(PcmFile, ReadPcmPadsShortBlocksWithZeros) {
  std::string bytes;
  // The length 2 is needed because the zero byte would otherwise end the string.
  for (int i = 0; i < 50; ++i) bytes += std::string("\x00\x80", 2);  // -32768
  std::FILE* f = reading(bytes);
  double samples[240];
  // A partial block returns 0, not 50, though its 50 samples are delivered.
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (int i = 0; i < 240; ++i) EXPECT_EQ(samples[i], i < 50 ? -32768.0 : 0.0) << i;
  std::fclose(f);

  // 240 samples of 0x0101, which is 257, and one odd byte, which must not become a sample in the
  // second read.
  bytes = std::string(480, '\x01') + "\x7f";
  f = reading(bytes);
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 240);
  EXPECT_EQ(samples[239], 257.0);
  EXPECT_EQ(read_pcm_frame(samples, 240, f), 0);
  for (double s : samples) EXPECT_EQ(s, 0.0);
  std::fclose(f);
}

}  // namespace
}  // namespace g7231
