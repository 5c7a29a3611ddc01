// Everything one decoder carries from frame to frame: its records and its switch.
// Channels share nothing, so any number of them can run side by side.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/silence/cng_decoder.h"

namespace g7231 {

struct DecoderChannel {
  DecoderState state;          // the decoder record
  CngDecoderState cng;         // decoder comfort noise
  int rate;                    // rate of the last active frame (starts at rate_63)
  int16_t postfilter_enabled;  // postfilters (on unless the caller turns them off)
  const TableSet* tables;      // the designed tables decoded with; never null
  VectorPath vector_path;      // instruction set of the hot loops; every path gives the same bits
};

// channel: out. Puts both records into their start-up state, the rate at rate_63
// and the postfilters on, with the compiled-in table set (replace it before the first
// frame to decode with another), and the fastest vector path the processor supports.
void init_decoder_channel(DecoderChannel& channel);

// channel: in/out. Puts both records and the rate back into their start-up state,
// keeping the postfilter switch, the table set and the vector path.
void reset_decoder_channel(DecoderChannel& channel);

}  // namespace g7231
