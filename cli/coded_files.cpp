/*
 * Moves one coded frame between a buffer and a stream, taking its length from the first byte.
 */
#include "cli/coded_files.h"

namespace g7231 {

bool write_coded_frame(const uint8_t frame[G7231_MAX_FRAME_BYTES], std::FILE* stream) {
  const size_t length = static_cast<size_t>(g7231_frame_bytes(frame[0]));
  return std::fwrite(frame, 1, length, stream) == length;
}

int read_coded_frame(uint8_t frame[G7231_MAX_FRAME_BYTES], std::FILE* stream) {
  if (std::fread(frame, 1, 1, stream) != 1) return -1;
  // The first byte is already in, so a 1-byte frame needs no second read.
  const size_t rest = static_cast<size_t>(g7231_frame_bytes(frame[0]) - 1);
  if (rest > 0) std::fread(frame + 1, 1, rest, stream);
  return 0;
}

}  // namespace g7231
