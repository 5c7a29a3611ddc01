// LPC synthesis filter of the decoder.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// x: in excitation, out speech (60 values); lpc: in. Runs on synth_memory.
void synthesis_filter(double x[subframe_length], const double lpc[lpc_order]);

}  // namespace g7231
