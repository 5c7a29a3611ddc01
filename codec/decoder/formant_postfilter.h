// Synthesis with the formant postfilter and its tilt compensation, and output gain scaling.
#pragma once

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// Both functions take path: in, the instruction set to run on (same result on every path).

// What synthesis_filter and then the formant postfilter give, in one pass. st: in/out, its
// synth_memory, pf_parcor, pf_fir_memory and pf_iir_memory; x: in 60 excitation samples, out
// the postfiltered speech; lpc: in. Returns the energy of the synthesized speech.
double postfiltered_synthesis(VectorPath path, DecoderState& st, double x[subframe_length],
                              const double lpc[lpc_order]);

// smoothed_gain: in/out, pf_gain; x: in/out, 60 postfiltered samples; energy: in,
// result of postfiltered_synthesis.
void gain_scaling(VectorPath path, double& smoothed_gain, double x[subframe_length], double energy);

}  // namespace g7231
