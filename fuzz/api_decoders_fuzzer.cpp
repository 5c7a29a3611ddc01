// Several decoder channels of the public interface, interleaved. Each record is
// a control byte and, for frames, the frame's bytes:
//   bits 0-1: the channel (of four);
//   bits 2-3: 0 a frame from the input, given with up to 15 bytes more than it
//             needs (bits 4-7); 1 a lost frame (bits 4-7 odd: no frame pointer);
//             2 the untransmitted frame 0x03; 3 a frame from the input cut 1 to
//             16 bytes short (bits 4-7 + 1);
// each frame is handed over in a buffer of exactly the length given, so that any
// read past it is caught. Every accepted call must give the samples of the
// codec's decoder run directly on a channel of its own; every call refused as
// too short must return G7231_ERR_SHORT and leave the channel and the samples
// untouched.
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/api/g7231_interface.h"
#include "codec/common/pcm_samples.h"
#include "codec/decoder/decoder_pipeline.h"
#include "fuzz/fuzz_support.h"

using namespace g7231;

namespace {

constexpr int channel_count = 4;
constexpr int kind_frame = 0;
constexpr int kind_lost = 1;
constexpr int kind_untransmitted = 2;
constexpr int16_t untouched_sample = 0x5555;
constexpr uint8_t untransmitted_frame = 0x03;

struct Channels {
  g7231_decoder* dec[channel_count];
  DecoderChannel shadow[channel_count];  // the same channels, decoded directly
  Channels() {
    for (int c = 0; c < channel_count; ++c) {
      dec[c] = g7231_decoder_create();
      fuzz::require(dec[c] != nullptr, "no decoder");
      init_decoder_channel(shadow[c]);
    }
  }
  ~Channels() {
    for (g7231_decoder* d : dec) g7231_decoder_destroy(d);
  }
};

// A call the interface accepts: its samples must be the shadow channel's.
void check_accepted(DecoderChannel& shadow, const uint8_t frame[coded_frame_bytes], int16_t lost,
                    const int16_t pcm[frame_length]) {
  double out[frame_length];
  decode_frame(shadow, out, frame, lost);
  for (int i = 0; i < frame_length; ++i)
    fuzz::require(pcm[i] == round_to_pcm(out[i]), "samples differ from the decoder's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Channels channels;
  size_t position = 0;
  while (position < size) {
    const uint8_t control = data[position++];
    const int c = control & 3;
    const int kind = (control >> 2) & 3;
    const size_t extent = control >> 4;
    int16_t pcm[frame_length];
    uint8_t bytes[coded_frame_bytes] = {};

    if (kind == kind_lost) {
      const uint8_t* frame = extent % 2 == 1 || position == size ? nullptr : data + position;
      fuzz::require(g7231_decode(channels.dec[c], frame, extent, 1, pcm) == 0, "a lost frame gave a length");
      check_accepted(channels.shadow[c], bytes, 1, pcm);
      continue;
    }
    if (kind == kind_untransmitted) {
      fuzz::require(g7231_decode(channels.dec[c], &untransmitted_frame, 1, 0, pcm) == 1, "0x03 is not one byte");
      bytes[0] = untransmitted_frame;
      check_accepted(channels.shadow[c], bytes, 0, pcm);
      continue;
    }
    if (position == size) break;
    const size_t needed = static_cast<size_t>(g7231_frame_bytes(data[position]));
    const size_t available = size - position;
    size_t len = kind == kind_frame ? needed + extent : (needed > extent + 1 ? needed - extent - 1 : 0);
    if (len > available) len = available;
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[len]);
    std::memcpy(frame.get(), data + position, len);
    position += len < needed ? len : needed;

    for (int16_t& s : pcm) s = untouched_sample;
    const std::unique_ptr<g7231_decoder> before(new g7231_decoder);
    std::memcpy(before.get(), channels.dec[c], sizeof *before);
    const int result = g7231_decode(channels.dec[c], frame.get(), len, 0, pcm);
    if (len < needed) {
      fuzz::require(result == G7231_ERR_SHORT, "a short frame was not refused");
      fuzz::require(std::memcmp(before.get(), channels.dec[c], sizeof *before) == 0,
                    "a refused frame changed the channel");
      for (const int16_t s : pcm) fuzz::require(s == untouched_sample, "a refused frame wrote samples");
      continue;
    }
    fuzz::require(result == static_cast<int>(needed), "the decoder took another length than the frame's");
    std::memcpy(bytes, frame.get(), needed);
    check_accepted(channels.shadow[c], bytes, 0, pcm);
  }
  return 0;
}
