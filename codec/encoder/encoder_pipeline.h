// The encoder's entry point: one frame of 240 samples to one coded frame.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/encoder/adaptive_codebook_search.h"
#include "codec/encoder/encoder_channel.h"

namespace g7231 {

// channel: in/out, codes at channel.rate (a 5.3 kbit/s frame starts with a fresh ACELP
// budget) and advances every record; frame: in, 240 input samples (overwritten: used as
// working storage); out: out, the coded frame (24, 20, 4 or 1 bytes of a 24-byte buffer).
void encode_frame(EncoderChannel& channel, double frame[frame_length], uint8_t out[coded_frame_bytes]);

// The same coding, for the table trainer: trace: out, for each subframe of an active
// frame, what its adaptive-codebook search looked at; the subframes of an inactive
// frame keep their entries.
void encode_frame(EncoderChannel& channel, double frame[frame_length], uint8_t out[coded_frame_bytes],
                  AdaptiveSearchTrace& trace);

// st: in/out, hp_prev_in and hp_prev_out; frame: in/out, 240 samples filtered in place
// (DC removal, pole at 127/128).
void highpass_filter(EncoderState& st, double frame[frame_length]);

// history: in/out, lpc_history (120 samples); frame: in/out, 240 samples.
// Delays the coded frame by 60 samples: frame becomes the last 60 samples of the old
// history and the first 180 new ones; history keeps the last 120 new samples.
void shift_lookahead(double history[lpc_history_length], double frame[frame_length]);

}  // namespace g7231
