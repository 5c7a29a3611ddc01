// Formant postfilter with tilt compensation, and output gain scaling.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// x: in/out, 60 speech samples; lpc: in. Returns the energy of x before filtering.
double formant_postfilter(double x[subframe_length], const double lpc[lpc_order]);

// x: in/out, 60 postfiltered samples; energy: in, result of formant_postfilter.
void gain_scaling(double x[subframe_length], double energy);

}  // namespace g7231
