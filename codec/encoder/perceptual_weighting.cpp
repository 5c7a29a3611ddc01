#include "codec/encoder/perceptual_weighting.h"

#include "codec/common/basic_ops.h"
#include "codec/common/filter_memory.h"
#include "codec/tables/analysis_tables.h"

namespace g7231 {

void weighting_coefficients(WeightingCoeffs coeffs[subframe_count], const double lpc[subframe_count][lpc_order]) {
  for (int s = 0; s < subframe_count; ++s) {
    for (int k = 0; k < lpc_order; ++k) {
      coeffs[s].zero[k] = weight_zero_factors[k] * lpc[s][k];
      coeffs[s].pole[k] = weight_pole_factors[k] * lpc[s][k];
    }
  }
}

void weighting_filter(double frame[frame_length], const WeightingCoeffs coeffs[subframe_count],
                      double fir_memory[lpc_order], double iir_memory[lpc_order]) {
  for (int s = 0; s < subframe_count; ++s) {
    const WeightingCoeffs& c = coeffs[s];
    double* x = frame + subframe_length * s;
    for (int n = 0; n < subframe_length; ++n) {
      const double t = x[n] - dot_product(c.zero, fir_memory, lpc_order);
      push_memory(fir_memory, x[n]);
      const double y = dot_product(c.pole, iir_memory, lpc_order) + t;
      push_memory(iir_memory, y);
      x[n] = y;
    }
  }
}

}  // namespace g7231
