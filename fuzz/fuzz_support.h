// What the fuzz targets share: program start-up state, invariant checks that
// abort, and a sentinel that shows output samples the decoder never wrote.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231::fuzz {

// Puts every setting and codec record into the state of a fresh process (all
// zero) and runs the command line's start-up for the given mode, rate (rate_63
// or rate_53) and silence compression flag.
void start_program(int mode, int rate, bool vad);

// Aborts with the message when condition is false.
void require(bool condition, const char* message);

// out: out, 240 samples set to a NaN whose payload the codec never produces.
void fill_sentinel(double out[frame_length]);

// out: in. True when every sample was overwritten since fill_sentinel.
bool all_written(const double out[frame_length]);

// Aborts when a decoder setting or counter is outside the values it can take.
void require_decoder_ranges();

}  // namespace g7231::fuzz
