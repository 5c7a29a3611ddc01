/*
 * Moves 16-bit samples between memory and a C stream, low byte first. Reading fills the caller's
 * array directly and swaps bytes there on other hosts; writing builds the bytes in a stack buffer.
 * The frame reader builds on the sample reader and turns a short read into a zero-padded frame.
 */
#include "pcm/pcm_file.h"

#include <g7231/g7231.h>

#include <bit>

namespace g7231 {

namespace {

constexpr int bytes_per_sample = 2;
constexpr int block_samples = G7231_FRAME_SAMPLES;  // samples moved per write: one frame

}  // namespace

int read_pcm_samples(int16_t* samples, int count, std::FILE* stream) {
  const int done = static_cast<int>(std::fread(samples, bytes_per_sample, static_cast<size_t>(count), stream));
  // Read straight into samples: a little-endian host holds them as they came.
  if constexpr (std::endian::native != std::endian::little) {
    for (int i = 0; i < done; ++i) {
      const auto raw = static_cast<uint16_t>(samples[i]);
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>((raw >> 8) | (raw << 8)));
    }
  }
  return done;
}

int read_pcm_frame(int16_t* samples, int count, std::FILE* stream) {
  const int done = read_pcm_samples(samples, count, stream);
  if (done == count) return count;
  // With count 240 and 100 samples read, samples 100 to 239 become zero; the caller gets 0 and not
  // the 100.
  for (int i = done; i < count; ++i) samples[i] = 0;
  return 0;
}

int write_pcm_frame(const int16_t* samples, int count, std::FILE* stream) {
  uint8_t bytes[block_samples * bytes_per_sample];
  int written = 0;
  while (written < count) {
    // A count of 500 goes out as blocks of 240, 240 and 20.
    const int block = count - written < block_samples ? count - written : block_samples;
    for (int i = 0; i < block; ++i) {
      const uint16_t value = static_cast<uint16_t>(samples[written + i]);
      bytes[2 * i] = static_cast<uint8_t>(value & 0xff);
      bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    const size_t put = std::fwrite(bytes, bytes_per_sample, static_cast<size_t>(block), stream);
    written += static_cast<int>(put);
    if (put < static_cast<size_t>(block)) break;
  }
  return written;
}

}  // namespace g7231
