// LPC synthesis filter of the decoder.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// path: in, the instruction set to run on (same result on every path); x: in
// excitation, out speech (60 values); lpc: in; memory: in/out, synth_memory (the last
// 10 outputs, newest first).
void synthesis_filter(VectorPath path, double x[subframe_length], const double lpc[lpc_order],
                      double memory[lpc_order]);

}  // namespace g7231
