// AMR-NB encoder and decoder of opencore-amrnb behind a command line shaped like
// g7231's, so that bench/compare times both coders doing the same work:
//
//   amrnb_harness -e [-mr67|-mr515] in.pcm out.amr   encode (6.7 kbit/s by default)
//   amrnb_harness -d in.amr out.pcm                  decode
//
// PCM is headerless 16-bit little-endian mono at 8 kHz, read and written one
// 160-sample frame at a time with stdio, as g7231 reads and writes its frames;
// a partial last frame is left out. The coded file is the AMR storage format:
// the magic line "#!AMR\n", then each frame's header byte and payload.
// Discontinuous transmission is off.

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/harness_pcm.h"

namespace {

constexpr int max_coded_frame_bytes = 32;  // header byte and the 12.2 kbit/s payload
constexpr char storage_magic[] = "#!AMR\n";
constexpr size_t storage_magic_bytes = sizeof storage_magic - 1;

// Payload bytes after the header byte, by the frame type in bits 3..6 of the header.
constexpr int payload_bytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

// Reads one coded frame. in: stream; out: frame[max_coded_frame_bytes]. Returns
// false at the end of the stream or at a truncated last frame.
bool read_coded_frame(std::FILE* stream, uint8_t* frame) {
  if (std::fread(frame, 1, 1, stream) != 1) return false;
  const size_t rest = static_cast<size_t>(payload_bytes[(frame[0] >> 3) & 0x0f]);
  return std::fread(frame + 1, 1, rest, stream) == rest;
}

// Encodes every whole frame. in: files, mode. Returns the frames coded, or write_failed.
int encode_loop(const Files& files, Mode mode) {
  if (std::fwrite(storage_magic, 1, storage_magic_bytes, files.output) != storage_magic_bytes) return write_failed;
  void* encoder = Encoder_Interface_init(0);
  short samples[frame_samples];
  uint8_t coded[max_coded_frame_bytes];
  int frames = 0;
  while (read_pcm_frame(files.input, samples)) {
    const size_t length = static_cast<size_t>(Encoder_Interface_Encode(encoder, mode, samples, coded, 0));
    if (std::fwrite(coded, 1, length, files.output) != length) {
      frames = write_failed;
      break;
    }
    ++frames;
  }
  Encoder_Interface_exit(encoder);
  return frames;
}

// Decodes every whole frame. in: files. Returns the frames decoded, write_failed,
// or not_a_stream when the input does not start with the storage magic.
int decode_loop(const Files& files) {
  char magic[storage_magic_bytes];
  if (std::fread(magic, 1, storage_magic_bytes, files.input) != storage_magic_bytes ||
      std::memcmp(magic, storage_magic, storage_magic_bytes) != 0) {
    return not_a_stream;
  }
  void* decoder = Decoder_Interface_init();
  uint8_t coded[max_coded_frame_bytes];
  short samples[frame_samples];
  int frames = 0;
  while (read_coded_frame(files.input, coded)) {
    Decoder_Interface_Decode(decoder, coded, samples, 0);
    if (!write_pcm_frame(samples, files.output)) {
      frames = write_failed;
      break;
    }
    ++frames;
  }
  Decoder_Interface_exit(decoder);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage(argv[0], "[-mr67|-mr515]", "amr");
  bool encode = false;
  bool decode = false;
  Mode mode = MR67;
  for (int i = 1; i < argc - 2; ++i) {
    if (direction_option(argv[i], encode, decode)) continue;
    if (std::strcmp(argv[i], "-mr67") == 0) {
      mode = MR67;
    } else if (std::strcmp(argv[i], "-mr515") == 0) {
      mode = MR515;
    } else {
      std::fprintf(stderr, "Illegal argument, %s\n", argv[i]);
      return 1;
    }
  }
  if (encode == decode) return usage(argv[0], "[-mr67|-mr515]", "amr");
  return run_frame_loop(argv[argc - 2], argv[argc - 1], "AMR-NB",
                        [&](const Files& files) { return encode ? encode_loop(files, mode) : decode_loop(files); });
}
