#include "codec/encoder/perceptual_weighting.h"

#include "codec/common/filter_lanes.h"
#include "codec/common/lanes.h"
#include "codec/tables/analysis_tables.h"

namespace g7231 {

namespace {

// The lanes of one filter step: the zero section runs over the past inputs, the pole
// section over the past outputs.
constexpr int zero_lane = 0;
constexpr int pole_lane = 1;

// frame: in/out, 240 samples; coeffs: in, 4 records; inputs, outputs: in/out, the
// memories of the filter's input and output (10 values each, newest first).
[[gnu::always_inline]] inline void filter_frame_body(double frame[frame_length],
                                                     const WeightingCoeffs coeffs[subframe_count],
                                                     double inputs[lpc_order], double outputs[lpc_order]) {
  Lanes past[lpc_order + frame_length];
  for (int k = 0; k < lpc_order; ++k) past[lpc_order - 1 - k] = Lanes{inputs[k], outputs[k], 0.0, 0.0};
  Lanes* next = past + lpc_order;
  for (int s = 0; s < subframe_count; ++s) {
    Lanes taps[lpc_order] = {};
    for (int k = 0; k < lpc_order; ++k) taps[k] = Lanes{coeffs[s].zero[k], coeffs[s].pole[k], 0.0, 0.0};
    double* x = frame + subframe_length * s;
    for (int n = 0; n < subframe_length; ++n, ++next) {
      Lanes sum;
      tap_sum(sum, taps, next - 1);
      const double t = x[n] - sum[zero_lane];
      const double y = sum[pole_lane] + t;
      *next = Lanes{x[n], y, 0.0, 0.0};
      x[n] = y;
    }
  }
  lane_to_memory(inputs, next - 1, zero_lane);
  lane_to_memory(outputs, next - 1, pole_lane);
}

G7231_VECTOR_PATHS(filter_frame,
                   (double frame[frame_length], const WeightingCoeffs coeffs[subframe_count], double inputs[lpc_order],
                    double outputs[lpc_order]),
                   (frame, coeffs, inputs, outputs))

}  // namespace

void weighting_coefficients(WeightingCoeffs coeffs[subframe_count], const double lpc[subframe_count][lpc_order]) {
  for (int s = 0; s < subframe_count; ++s) {
    for (int k = 0; k < lpc_order; ++k) {
      coeffs[s].zero[k] = weight_zero_factors[k] * lpc[s][k];
      coeffs[s].pole[k] = weight_pole_factors[k] * lpc[s][k];
    }
  }
}

void weighting_filter(VectorPath path, double frame[frame_length], const WeightingCoeffs coeffs[subframe_count],
                      double fir_memory[lpc_order], double iir_memory[lpc_order]) {
  filter_frame(path, frame, coeffs, fir_memory, iir_memory);
}

}  // namespace g7231
