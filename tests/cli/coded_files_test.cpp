// Coded-frame lengths on file.
#include "cli/coded_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace g7231 {
namespace {

// Checks that the low two bits of a frame's first byte fix its length on file, and that a short
// last frame is still delivered. Temporary files hold the coded streams; both helpers rewind, so
// reading starts at the first byte after a write.
std::FILE* stream_with(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

TEST(CodedFiles, CodedFrameLengthFollowsTheFirstByte) {
  // The upper six bits do not matter: 0xfc & 3 is 0, so 24 bytes, and 255 & 3 is 3, so 1 byte.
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

TEST(CodedFiles, ReadCodedFrameKeepsOldBytesOfATruncatedFrame) {
  std::FILE* f = stream_with("\x03");
  uint8_t frame[24];
  EXPECT_EQ(read_coded_frame(frame, f), 0);
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(read_coded_frame(frame, f), -1);
  std::fclose(f);

  uint8_t buffer[24];
  for (int i = 0; i < 24; ++i) buffer[i] = static_cast<uint8_t>(100 + i);
  // First byte 0 announces 24 bytes but only 10 exist; bytes 10 to 23 keep their old values 110 to
  // 123.
  f = stream_with(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
  EXPECT_EQ(read_coded_frame(buffer, f), 0);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(buffer[i], i < 10 ? i : 100 + i) << i;
  std::fclose(f);
}

}  // namespace
}  // namespace g7231
