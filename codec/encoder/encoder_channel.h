// Everything one encoder carries from frame to frame: its records and its switches.
// Channels share nothing, so any number of them can run side by side.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/silence/cng_encoder.h"
#include "codec/silence/vad.h"

namespace g7231 {

struct EncoderChannel {
  EncoderState state;        // the encoder record
  VadState vad;              // voice activity detector
  CngEncoderState cng;       // encoder comfort noise
  int rate;                  // rate_63 or rate_53; the next frame's rate
  int16_t vad_enabled;       // silence compression on
  int acelp_budget;          // ACELP search budget of the frame being coded
  int16_t highpass_enabled;  // input high-pass filter (on unless the caller turns it off)
  const TableSet* tables;    // the designed tables coded with; never null
  VectorPath vector_path;    // instruction set of the hot loops; every path gives the same bits
};

// channel: out. Puts every record of the channel into its start-up state (VAD and
// comfort-noise records always, whatever vad_enabled), with the given rate (rate_63
// or rate_53) and silence compression switch; the high-pass filter on, and
// the compiled-in table set (replace it before the first frame to code with another) and
// the fastest vector path the processor supports.
void init_encoder_channel(EncoderChannel& channel, int rate, int16_t vad_enabled);

// channel: in/out. Puts the records back into their start-up state, keeping the
// rate, the switches, the table set and the vector path.
void reset_encoder_channel(EncoderChannel& channel);

}  // namespace g7231
