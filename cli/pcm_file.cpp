/*
 * Moves samples between a PCM stream and an array of doubles in blocks of at most 240, through a
 * byte buffer on the stack. Reading a frame is a plain sample read plus zero padding, while
 * writing leaves the rounding to pcm_bytes.
 */
#include "cli/pcm_file.h"

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/pcm_samples.h"

namespace g7231 {

namespace {

constexpr int bytes_per_sample = 2;
constexpr int block_samples = frame_length;  // samples moved per read or write

}  // namespace

int read_pcm_samples(double* samples, int count, std::FILE* stream) {
  uint8_t bytes[block_samples * bytes_per_sample];
  int done = 0;
  while (done < count) {
    const int want = count - done < block_samples ? count - done : block_samples;
    const size_t got = std::fread(bytes, 1, static_cast<size_t>(want) * bytes_per_sample, stream);
    const int whole = static_cast<int>(got / bytes_per_sample);
    for (int i = 0; i < whole; ++i) {
      // Joining the bytes by shifts keeps the result independent of the host's byte order: FE FF
      // gives 0xFFFE, which the int16_t cast turns into -2.
      const uint16_t raw = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      samples[done + i] = static_cast<double>(static_cast<int16_t>(raw));
    }
    done += whole;
    // A short read means the end of the input or an error, so the loop stops instead of asking
    // again.
    if (whole < want) break;
  }
  return done;
}

int read_pcm_frame(double* samples, int count, std::FILE* stream) {
  const int done = read_pcm_samples(samples, count, stream);
  if (done == count) return count;
  for (int i = done; i < count; ++i) samples[i] = 0.0;
  return 0;
}

int write_pcm_frame(const double* samples, int count, std::FILE* stream) {
  uint8_t bytes[block_samples * bytes_per_sample];
  int written = 0;
  while (written < count) {
    const int block = count - written < block_samples ? count - written : block_samples;
    pcm_bytes(bytes, samples + written, block);
    // Items are whole samples, so put never counts half of one.
    const size_t put = std::fwrite(bytes, bytes_per_sample, static_cast<size_t>(block), stream);
    written += static_cast<int>(put);
    if (put < static_cast<size_t>(block)) break;
  }
  return written;
}

}  // namespace g7231
