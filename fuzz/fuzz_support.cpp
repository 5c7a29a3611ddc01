/*
 * Turns a broken invariant into an abort, which a fuzzer records as a crash. Output checks work in
 * two steps: the buffer is filled with a marker NaN before decoding, then searched for it
 * afterwards. The range check goes through the same abort and stops at the first fault.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/common/frame_params.h"
#include "codec/common/rates.h"

namespace g7231::fuzz {

namespace {

// A quiet NaN with a payload that no arithmetic produces (x86 arithmetic yields
// only the default NaN, 0x7ff8000000000000, or propagates an operand's payload).
constexpr uint64_t sentinel_bits = 0x7ff8dead5e471e11ULL;
// Clears the sign bit, so a sentinel that was merely negated (0xfff8dead5e471e11) still counts as
// unwritten.
constexpr uint64_t sign_mask = 0x7fffffffffffffffULL;
constexpr int max_erasure_count = 3;

}  // namespace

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
    // Bits are compared because a NaN never equals itself as a double.
    if ((bits & sign_mask) == sentinel_bits) return false;
  }
  return true;
}

void require_decoder_ranges(const DecoderChannel& channel) {
  const DecoderState& st = channel.state;
  require(channel.rate == rate_63 || channel.rate == rate_53, "decoder rate is neither rate");
  require(st.erasure_count >= 0 && st.erasure_count <= max_erasure_count, "erasure_count out of range");
  // Zero is accepted on its own; other lags may pass either pitch limit by up to 3.
  require(st.interp_index == 0 || (st.interp_index >= min_pitch_lag - 3 && st.interp_index <= max_pitch_lag + 3),
          "concealment lag out of range");
  const FrameType ftype = channel.cng.prev_ftype;
  require(ftype == frame_untransmitted || ftype == frame_active || ftype == frame_sid, "prev_ftype out of range");
}

}  // namespace g7231::fuzz
