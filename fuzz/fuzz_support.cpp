#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/common/codec_startup.h"
#include "codec/common/codec_state.h"
#include "codec/common/frame_params.h"
#include "codec/common/settings.h"
#include "codec/silence/cng_decoder.h"
#include "codec/silence/cng_encoder.h"
#include "codec/silence/vad.h"

namespace g7231::fuzz {

namespace {

// A quiet NaN with a payload that no arithmetic produces (x86 arithmetic yields
// only the default NaN, 0x7ff8000000000000, or propagates an operand's payload).
constexpr uint64_t sentinel_bits = 0x7ff8dead5e471e11ULL;
constexpr uint64_t sign_mask = 0x7fffffffffffffffULL;
constexpr int max_erasure_count = 3;

}  // namespace

void start_program(int mode, int rate, bool vad) {
  encoder_state = EncoderState{};
  decoder_state = DecoderState{};
  vad_state = VadState{};
  cng_encoder_state = CngEncoderState{};
  cng_decoder_state = CngDecoderState{};
  reset_settings();
  run_mode = mode;
  coder_rate = rate;
  vad_enabled = vad ? 1 : 0;
  init_codec();
}

void require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "invariant violated: %s\n", message);
  std::abort();
}

void fill_sentinel(double out[frame_length]) {
  for (int i = 0; i < frame_length; ++i) std::memcpy(&out[i], &sentinel_bits, sizeof sentinel_bits);
}

bool all_written(const double out[frame_length]) {
  for (int i = 0; i < frame_length; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &out[i], sizeof bits);
    if ((bits & sign_mask) == sentinel_bits) return false;
  }
  return true;
}

void require_decoder_ranges() {
  require(coder_rate == rate_63 || coder_rate == rate_53, "coder_rate is neither rate");
  require(decoder_state.erasure_count >= 0 && decoder_state.erasure_count <= max_erasure_count,
          "erasure_count out of range");
  require(decoder_state.interp_index == 0 ||
              (decoder_state.interp_index >= min_pitch_lag - 3 && decoder_state.interp_index <= max_pitch_lag + 3),
          "concealment lag out of range");
  const FrameType ftype = cng_decoder_state.prev_ftype;
  require(ftype == frame_untransmitted || ftype == frame_active || ftype == frame_sid, "prev_ftype out of range");
}

}  // namespace g7231::fuzz
