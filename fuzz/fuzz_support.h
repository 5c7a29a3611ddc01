// What the fuzz targets share: invariant checks that abort, and a sentinel that
// shows output samples the decoder never wrote.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/decoder/decoder_channel.h"

namespace g7231::fuzz {

// Aborts with the message when condition is false.
void require(bool condition, const char* message);

// out: out, 240 samples set to a NaN whose payload the codec never produces.
void fill_sentinel(double out[frame_length]);

// out: in. True when every sample was overwritten since fill_sentinel.
bool all_written(const double out[frame_length]);

// channel: in. Aborts when its rate or a counter is outside the values it can take.
void require_decoder_ranges(const DecoderChannel& channel);

}  // namespace g7231::fuzz
