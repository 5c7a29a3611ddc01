// Encodes arbitrary PCM and decodes the encoder's own output frame by frame. The
// first byte chooses the rate (bit 0: 5.3 kbit/s) and silence compression (bit 1);
// the rest is 16-bit little-endian PCM, a short last frame completed with zeros.
// Checks that the encoder's records stay finite, that every frame it writes
// decodes as valid, that the decoder's output and records stay finite, and that
// encoder and decoder stay in step while no excitation sample leaves the 16-bit range.
#include <cstddef>
#include <cstdint>

#include "codec/common/rates.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rate = (data[0] & rate_53_flag) != 0 ? rate_53 : rate_63;
  const bool vad = (data[0] & vad_flag) != 0;
  testing::CodingLockstep coder;
  testing::init_coding_lockstep(coder, rate, vad);
  for (size_t start = 1; start < size; start += pcm_frame_bytes) {
    double frame[frame_length];
    read_frame(data + start, size - start, frame);
    double out[frame_length];
    fuzz::fill_sentinel(out);
    const char* fault = testing::lockstep_frame_fault(coder, frame, out);
    fuzz::require(fault == nullptr, fault);
    fuzz::require(fuzz::all_written(out), "decoded frame left samples unwritten");
  }
  return 0;
}
