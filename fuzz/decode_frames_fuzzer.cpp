// Decodes arbitrary frames one at a time with arbitrary lost flags. Each record
// is a control byte (bit 0: lost) followed by a coded frame of the length its
// first byte announces; a short last record keeps the previous frame's bytes.
// A lost frame, and a frame the unpacker rejects, must decode exactly like a lost
// frame of any content: the decoder may not look at its bytes.
#include <cstdint>
#include <cstring>

#include "codec/common/bitstream.h"
#include "codec/common/frame_params.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/decoder/decoder_pipeline.h"
#include "fuzz/fuzz_support.h"

using namespace g7231;

namespace {

constexpr uint8_t lost_flag = 1;

template <typename T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The records field by field, so that padding bytes do not count. The rates may
// differ: an active frame announces its rate even when the unpacker rejects it.
bool same_records(const DecoderChannel& a, const DecoderChannel& b) {
  const DecoderState& x = a.state;
  const DecoderState& y = b.state;
  const bool decoder_same = same(x.erasure_count, y.erasure_count) && same(x.interp_gain, y.interp_gain) &&
                            same(x.interp_index, y.interp_index) && same(x.pending_lag, y.pending_lag) &&
                            same(x.erasure_seed, y.erasure_seed) && same(x.pf_parcor, y.pf_parcor) &&
                            same(x.pf_gain, y.pf_gain) && same(x.prev_lsp, y.prev_lsp) &&
                            same(x.excitation_history, y.excitation_history) && same(x.synth_memory, y.synth_memory) &&
                            same(x.pf_fir_memory, y.pf_fir_memory) && same(x.pf_iir_memory, y.pf_iir_memory) &&
                            same(x.concealment_excitation, y.concealment_excitation);
  const CngDecoderState& u = a.cng;
  const CngDecoderState& v = b.cng;
  return decoder_same && same(u.cur_gain, v.cur_gain) && same(u.prev_ftype, v.prev_ftype) &&
         same(u.sid_lsp, v.sid_lsp) && same(u.sid_gain, v.sid_gain) && same(u.cng_seed, v.cng_seed);
}

// True when the unpacker marks the frame as erased.
bool rejected(const uint8_t coded[coded_frame_bytes], int16_t lost) {
  FrameType ftype = frame_active;
  int rate = 0;
  return unpack_frame(coded, ftype, rate, lost).erased != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecoderChannel channel;
  init_decoder_channel(channel);
  uint8_t coded[coded_frame_bytes] = {};
  size_t position = 0;
  while (position + 1 < size) {
    const int16_t lost = (data[position] & lost_flag) != 0 ? 1 : 0;
    ++position;
    const size_t length = static_cast<size_t>(coded_frame_length(data[position]));
    const size_t available = size - position < length ? size - position : length;
    std::memcpy(coded, data + position, available);
    position += available;

    const bool erased = rejected(coded, lost);
    const DecoderChannel before = channel;
    double out[frame_length];
    fuzz::fill_sentinel(out);
    decode_frame(channel, out, coded, lost);
    fuzz::require(fuzz::all_written(out), "decoded frame left samples unwritten");
    fuzz::require_decoder_ranges(channel);
    if (lost != 0) fuzz::require(channel.rate == before.rate, "a lost frame changed the rate");
    if (!erased) continue;

    // Decode the same frame again as lost, with other bytes, from the same state.
    DecoderChannel again = before;
    uint8_t other[coded_frame_bytes];
    for (size_t i = 0; i < coded_frame_bytes; ++i) other[i] = static_cast<uint8_t>(~coded[i]);
    double out_lost[frame_length];
    decode_frame(again, out_lost, other, 1);
    fuzz::require(std::memcmp(out, out_lost, sizeof out) == 0, "erased frame output depends on its bytes");
    fuzz::require(same_records(again, channel), "erased frame state depends on its bytes");
  }
  return 0;
}
