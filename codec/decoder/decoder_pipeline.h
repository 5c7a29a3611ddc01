// The decoder's entry point: one coded frame to 240 samples.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/decoder/decoder_channel.h"

namespace g7231 {

// channel: in/out, both records are advanced and an active frame sets channel.rate;
// out: out, 240 samples; bytes: in, the coded-frame buffer (24 readable bytes);
// lost: in, nonzero declares the frame lost without reading it.
// Good active frames are decoded, erased ones concealed while speech lasts, and SID,
// untransmitted and erased frames during silence become comfort noise.
void decode_frame(DecoderChannel& channel, double out[frame_length], const uint8_t bytes[coded_frame_bytes],
                  int16_t lost);

}  // namespace g7231
