// The encoder's entry point: one frame of 240 samples to one coded frame.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231 {

// frame: in, 240 input samples (overwritten: used as working storage);
// out: out, the coded frame (24, 20, 4 or 1 bytes of a 24-byte buffer). Returns 1.
int encode_frame(double frame[frame_length], uint8_t out[coded_frame_bytes]);

// frame: in/out, 240 samples filtered in place (DC removal, pole at 127/128).
void highpass_filter(double frame[frame_length]);

// history: in/out, lpc_history (120 samples); frame: in/out, 240 samples.
// Delays the coded frame by 60 samples: frame becomes the last 60 samples of the old
// history and the first 180 new ones; history keeps the last 120 new samples.
void shift_lookahead(double history[lpc_history_length], double frame[frame_length]);

}  // namespace g7231
