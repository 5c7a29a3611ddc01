/*
 * Moves PCM and coded frames between the caller's buffers and open streams. PCM passes through a
 * stack buffer of one frame, so larger counts go block by block, while coded frames go directly to
 * or from the caller's buffer. The read functions return no separate code for an error, so callers
 * consult the stream's error flag.
 */
#include "cli/sample_files.h"

#include "codec/common/bitstream.h"
#include "codec/common/pcm_samples.h"

namespace g7231 {

namespace {
constexpr int bytes_per_sample = 2;
constexpr int max_samples_per_call = frame_length;
}  // namespace

int read_pcm_frame(double* samples, int count, std::FILE* stream) {
  uint8_t bytes[max_samples_per_call * bytes_per_sample];
  int done = 0;
  int result = count;
  // Frames are read in blocks of at most one frame; the frame loop always asks for one.
  while (done < count) {
    const int want = count - done < max_samples_per_call ? count - done : max_samples_per_call;
    const size_t got = std::fread(bytes, 1, static_cast<size_t>(want) * bytes_per_sample, stream);
    const int whole = static_cast<int>(got / bytes_per_sample);
    for (int i = 0; i < whole; ++i) {
      const uint16_t raw = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      samples[done + i] = static_cast<double>(static_cast<int16_t>(raw));
    }
    done += whole;
    if (whole < want) {
      // Samples already converted stay in place: a count of 4 met by 5 bytes gives two samples,
      // then two zeros.
      for (int i = done; i < count; ++i) samples[i] = 0.0;
      result = 0;
      break;
    }
  }
  return result;
}

int write_pcm_frame(const double* samples, int count, std::FILE* stream) {
  uint8_t bytes[max_samples_per_call * bytes_per_sample];
  int written = 0;
  while (written < count) {
    const int block = count - written < max_samples_per_call ? count - written : max_samples_per_call;
    for (int i = 0; i < block; ++i) {
      // The unsigned copy gives the byte split a plain bit pattern: -2 becomes 0xFFFE, stored as
      // FE FF.
      const uint16_t value = static_cast<uint16_t>(round_to_pcm(samples[written + i]));
      bytes[2 * i] = static_cast<uint8_t>(value & 0xff);
      bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    const size_t put = std::fwrite(bytes, bytes_per_sample, static_cast<size_t>(block), stream);
    written += static_cast<int>(put);
    if (put < static_cast<size_t>(block)) break;
  }
  return written;
}

bool write_coded_frame(const uint8_t frame[coded_frame_bytes], std::FILE* stream) {
  const size_t length = static_cast<size_t>(coded_frame_length(frame[0]));
  return std::fwrite(frame, 1, length, stream) == length;
}

int read_coded_frame(uint8_t frame[coded_frame_bytes], std::FILE* stream) {
  if (std::fread(frame, 1, 1, stream) != 1) return -1;
  // A frame of length 1 leaves 0 and needs no second read.
  const size_t rest = static_cast<size_t>(coded_frame_length(frame[0]) - 1);
  if (rest > 0) std::fread(frame + 1, 1, rest, stream);
  return 0;
}

}  // namespace g7231
