/*
 * Loads a whole recording by appending frame-sized blocks until one comes up short.
 */
#include "cli/pcm_recording.h"

#include <cstdio>

#include "cli/pcm_file.h"
#include "codec/common/dimensions.h"

namespace g7231 {

bool read_pcm_file(const std::string& path, std::vector<double>& samples) {
  samples.clear();
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return false;
  double block[frame_length];
  int got = 0;
  do {
    got = read_pcm_samples(block, frame_length, stream);
    samples.insert(samples.end(), block, block + got);
  } while (got == frame_length);
  // A short block can mean the end or an error, so the flag is read while the stream is still
  // open.
  const bool read = std::ferror(stream) == 0;
  std::fclose(stream);
  if (!read) samples.clear();
  return read;
}

}  // namespace g7231
