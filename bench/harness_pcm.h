// What the benchmark harnesses of other coders share: their files, and raw PCM
// (headerless 16-bit little-endian mono at 8 kHz) read and written one 160-sample
// frame at a time with stdio, as g7231 reads and writes its frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int frame_samples = 160;
constexpr int bytes_per_sample = 2;
constexpr int pcm_frame_bytes = frame_samples * bytes_per_sample;

// Results of the frame loops other than a frame count.
constexpr int write_failed = -1;
constexpr int not_a_stream = -2;  // the input does not start as a stream of the coder

struct Files {
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
};

// Opens both files, or prints why not and leaves none open. out: files. Returns success.
inline bool open_files(Files& files, const char* input_name, const char* output_name) {
  files.input = std::fopen(input_name, "rb");
  if (files.input == nullptr) {
    std::fprintf(stderr, "Can't open input file: %s\n", input_name);
    return false;
  }
  files.output = std::fopen(output_name, "wb");
  if (files.output == nullptr) {
    std::fprintf(stderr, "Can't create output file: %s\n", output_name);
    std::fclose(files.input);
    return false;
  }
  return true;
}

// Reads one PCM frame. in: stream; out: samples[frame_samples]. Returns false
// when fewer than a whole frame is left.
inline bool read_pcm_frame(std::FILE* stream, short* samples) {
  uint8_t bytes[pcm_frame_bytes];
  if (std::fread(bytes, 1, pcm_frame_bytes, stream) != pcm_frame_bytes) return false;
  for (int i = 0; i < frame_samples; ++i) {
    samples[i] = static_cast<short>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return true;
}

// Writes one PCM frame. in: samples[frame_samples], stream. Returns false on a write failure.
inline bool write_pcm_frame(const short* samples, std::FILE* stream) {
  uint8_t bytes[pcm_frame_bytes];
  for (int i = 0; i < frame_samples; ++i) {
    const uint16_t value = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(value & 0xff);
    bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return std::fwrite(bytes, 1, pcm_frame_bytes, stream) == pcm_frame_bytes;
}

// Prints the usage text. options: in, the encoder's options; suffix: in, of coded files.
// Returns the exit status.
inline int usage(const char* program, const char* options, const char* suffix) {
  std::fprintf(stderr, "usage: %s -e %s in.pcm out.%s\n       %s -d in.%s out.pcm\n", program, options, suffix, program,
               suffix);
  return 1;
}

// Takes -e and -d. in: arg; out: encode, decode. Returns whether arg was one of them.
inline bool direction_option(const char* arg, bool& encode, bool& decode) {
  if (std::strcmp(arg, "-e") == 0) {
    encode = true;
  } else if (std::strcmp(arg, "-d") == 0) {
    decode = true;
  } else {
    return false;
  }
  return true;
}

// Runs one frame loop over the files named and says how it went. coder: in, the coder's
// name for a message; loop: in, takes the open files and returns the frames done,
// write_failed or not_a_stream. Returns the exit status.
template <class Loop>
int run_frame_loop(const char* input_name, const char* output_name, const char* coder, Loop loop) {
  Files files;
  if (!open_files(files, input_name, output_name)) return 1;
  const int frames = loop(files);
  std::fclose(files.input);
  const bool closed = std::fclose(files.output) == 0;
  if (frames == not_a_stream) {
    std::fprintf(stderr, "Not an %s stream: %s\n", coder, input_name);
    return 1;
  }
  if (frames < 0 || !closed) {
    std::fprintf(stderr, "Can't write output file: %s\n", output_name);
    return 1;
  }
  std::printf("%d frames done\n", frames);
  return 0;
}

}  // namespace
