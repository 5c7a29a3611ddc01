// Formant postfilter with tilt compensation, and output gain scaling.
#pragma once

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// Both functions take path: in, the instruction set to run on (same result on every path).

// st: in/out, its pf_parcor, pf_fir_memory and pf_iir_memory; x: in/out, 60 speech
// samples; lpc: in. Returns the energy of x before filtering.
double formant_postfilter(VectorPath path, DecoderState& st, double x[subframe_length], const double lpc[lpc_order]);

// smoothed_gain: in/out, pf_gain; x: in/out, 60 postfiltered samples; energy: in,
// result of formant_postfilter.
void gain_scaling(VectorPath path, double& smoothed_gain, double x[subframe_length], double energy);

}  // namespace g7231
