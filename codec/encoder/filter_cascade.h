// The encoder's synthesis, weighting and harmonic filter cascade: impulse response,
// ringing removal and memory update.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/encoder/harmonic_noise_shaping.h"
#include "codec/encoder/perceptual_weighting.h"

namespace g7231 {

// h: out, 60 values (h[0] = 1.0); lpc, coeffs, params: in. Reads no state.
void impulse_response(double h[subframe_length], const double lpc[lpc_order], const WeightingCoeffs& coeffs,
                      const HarmonicParams& params);

// target: in/out, 60 values; lpc, coeffs, params: in; history: in, ringing_history.
// Subtracts the zero-input response from the current memories; changes no state.
void subtract_ringing(double target[subframe_length], const double lpc[lpc_order], const WeightingCoeffs& coeffs,
                      const double history[history_length], const HarmonicParams& params);

// excitation: in the total excitation, out the reconstructed speech (60 values);
// lpc, coeffs: in; history: in/out, ringing_history. Advances ring_fir_memory and ring_iir_memory.
void update_filter_memories(double excitation[subframe_length], const double lpc[lpc_order],
                            const WeightingCoeffs& coeffs, double history[history_length]);

}  // namespace g7231
