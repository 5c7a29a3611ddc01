// Perceptual weighting filter W(z) = A(z/0.9) / A(z/0.5).
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

struct WeightingCoeffs {
  double zero[lpc_order];  // 0.9^(k+1) lpc[k]
  double pole[lpc_order];  // 0.5^(k+1) lpc[k]
};

// coeffs: out, 4 records; lpc: in, the 4 unquantised coefficient sets.
void weighting_coefficients(WeightingCoeffs coeffs[subframe_count], const double lpc[subframe_count][lpc_order]);

// path: in, the instruction set to run on (same result on every path); frame: in/out,
// 240 samples; coeffs: in, 4 records; fir_memory, iir_memory: in/out, the filter's past
// inputs and outputs (wf_fir_memory and wf_iir_memory, newest first).
void weighting_filter(VectorPath path, double frame[frame_length], const WeightingCoeffs coeffs[subframe_count],
                      double fir_memory[lpc_order], double iir_memory[lpc_order]);

}  // namespace g7231
