/*
 * Loads a whole PCM file into doubles, unscaled, one frame-sized block at a time.
 */
#include "pcm/pcm_recording.h"

#include <g7231/g7231.h>

#include <cstdint>
#include <cstdio>

#include "pcm/pcm_file.h"

namespace g7231 {

bool read_pcm_file(const std::string& path, std::vector<double>& samples) {
  samples.clear();
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return false;
  int16_t block[G7231_FRAME_SAMPLES];
  int got = 0;
  // A file of exactly 480 samples takes a third read, which returns 0 and ends the loop.
  do {
    got = read_pcm_samples(block, G7231_FRAME_SAMPLES, stream);
    samples.insert(samples.end(), block, block + got);
  } while (got == G7231_FRAME_SAMPLES);
  // Asked before fclose, after which the stream is gone.
  const bool read = std::ferror(stream) == 0;
  std::fclose(stream);
  if (!read) samples.clear();
  return read;
}

}  // namespace g7231
