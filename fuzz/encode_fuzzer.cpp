// Encodes arbitrary PCM and decodes the encoder's own output frame by frame. The
// first byte chooses the rate (bit 0: 5.3 kbit/s) and silence compression (bit 1);
// the rest is 16-bit little-endian PCM, a short last frame completed with zeros.
// Checks that the encoder's records stay finite, that every frame it writes
// decodes as valid, that the decoder's output and records stay finite, and that
// encoder and decoder stay in step while no excitation sample leaves the 16-bit range.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/common/bitstream.h"
#include "codec/common/frame_params.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/codec_checks.h"

using namespace g7231;

namespace {

constexpr uint8_t rate_53_flag = 1;
constexpr uint8_t vad_flag = 2;
constexpr size_t pcm_frame_bytes = 2 * frame_length;

// bytes: in, up to 480 bytes of PCM; count: in; frame: out, zero-padded to 240 samples.
void read_frame(const uint8_t* bytes, size_t count, double frame[frame_length]) {
  for (int i = 0; i < frame_length; ++i) {
    const size_t at = 2 * static_cast<size_t>(i);
    const uint16_t raw = at + 1 < count ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
    frame[i] = static_cast<int16_t>(raw);
  }
}

bool all_finite(const double out[frame_length]) {
  for (int i = 0; i < frame_length; ++i) {
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rate = (data[0] & rate_53_flag) != 0 ? rate_53 : rate_63;
  const bool vad = (data[0] & vad_flag) != 0;
  EncoderChannel encoder;
  init_encoder_channel(encoder, rate, vad ? 1 : 0);
  DecoderChannel decoder;
  init_decoder_channel(decoder);
  bool excitation_in_range = true;
  for (size_t start = 1; start < size; start += pcm_frame_bytes) {
    double frame[frame_length];
    read_frame(data + start, size - start, frame);
    uint8_t coded[coded_frame_bytes];
    encode_frame(encoder, frame, coded);
    fuzz::require(testing::encoder_records_finite(encoder), "non-finite value in an encoder record");
    const char* fault = testing::encoder_frame_fault(coded, rate, vad);
    fuzz::require(fault == nullptr, fault);

    FrameType ftype = frame_active;
    int frame_rate = rate;
    const FrameParams params = unpack_frame(coded, ftype, frame_rate, 0);
    if (ftype == frame_active && excitation_in_range) {
      excitation_in_range = testing::excitation_within_16_bits(params, decoder.state.excitation_history, rate);
    }
    double out[frame_length];
    fuzz::fill_sentinel(out);
    decode_frame(decoder, out, coded, 0);
    fuzz::require(fuzz::all_written(out), "decoded frame left samples unwritten");
    fuzz::require(all_finite(out), "non-finite decoded sample");
    fuzz::require(testing::decoder_records_finite(decoder), "non-finite value in a decoder record");
    fuzz::require(decoder.state.erasure_count == 0, "encoder output concealed as erased");
    if (excitation_in_range) {
      fuzz::require(testing::encoder_decoder_in_step(encoder.state, decoder.state), "encoder and decoder out of step");
    }
  }
  return 0;
}
