// The narrowband Speex encoder and decoder of Debian's libspeex behind a command
// line shaped like g7231's, so that bench/compare times both coders doing the
// same work:
//
//   speex_harness -e [-q N] in.pcm out.spx   encode at quality N (0..10, default 2)
//   speex_harness -d in.spx out.pcm          decode
//
// A partial last PCM frame is left out. The coded file holds each 20 ms frame as
// one length byte and that many bytes of payload. Variable bit rate, voice
// activity detection and discontinuous transmission are off; the decoder's
// perceptual enhancement is on, its default.

#include <speex/speex.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/harness_pcm.h"

namespace {

constexpr int max_coded_frame_bytes = 255;  // what one length byte counts

// Encodes every whole frame. in: files, quality. Returns the frames coded, or write_failed.
int encode_loop(const Files& files, int quality) {
  void* encoder = speex_encoder_init(&speex_nb_mode);
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  SpeexBits bits;
  speex_bits_init(&bits);
  short samples[frame_samples];
  char coded[1 + max_coded_frame_bytes];
  int frames = 0;
  while (read_pcm_frame(files.input, samples)) {
    speex_bits_reset(&bits);
    speex_encode_int(encoder, samples, &bits);
    const int length = speex_bits_write(&bits, coded + 1, max_coded_frame_bytes);
    coded[0] = static_cast<char>(length);
    if (std::fwrite(coded, 1, static_cast<size_t>(length) + 1, files.output) != static_cast<size_t>(length) + 1) {
      frames = write_failed;
      break;
    }
    ++frames;
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  return frames;
}

// Decodes every whole frame; a truncated last frame is left out. in: files.
// Returns the frames decoded, or write_failed.
int decode_loop(const Files& files) {
  void* decoder = speex_decoder_init(&speex_nb_mode);
  SpeexBits bits;
  speex_bits_init(&bits);
  unsigned char length = 0;
  char coded[max_coded_frame_bytes];
  short samples[frame_samples];
  int frames = 0;
  while (std::fread(&length, 1, 1, files.input) == 1 && std::fread(coded, 1, length, files.input) == length) {
    speex_bits_read_from(&bits, coded, length);
    speex_decode_int(decoder, &bits, samples);
    if (!write_pcm_frame(samples, files.output)) {
      frames = write_failed;
      break;
    }
    ++frames;
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(decoder);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage(argv[0], "[-q N]", "spx");
  bool encode = false;
  bool decode = false;
  int quality = 2;
  for (int i = 1; i < argc - 2; ++i) {
    if (direction_option(argv[i], encode, decode)) continue;
    if (std::strcmp(argv[i], "-q") == 0 && i + 1 < argc - 2) {
      char* end = nullptr;
      const long q = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || q < 0 || q > 10) {
        std::fprintf(stderr, "Illegal quality, %s\n", argv[i]);
        return 1;
      }
      quality = static_cast<int>(q);
    } else {
      std::fprintf(stderr, "Illegal argument, %s\n", argv[i]);
      return 1;
    }
  }
  if (encode == decode) return usage(argv[0], "[-q N]", "spx");
  return run_frame_loop(argv[argc - 2], argv[argc - 1], "Speex",
                        [&](const Files& files) { return encode ? encode_loop(files, quality) : decode_loop(files); });
}
