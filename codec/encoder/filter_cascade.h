// The encoder's synthesis, weighting and harmonic filter cascade: impulse response,
// ringing removal and memory update.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"
#include "codec/encoder/harmonic_noise_shaping.h"
#include "codec/encoder/perceptual_weighting.h"

namespace g7231 {

// Each function takes path: in, the instruction set to run on (same result on every path).

// h: out, the four subframes' impulse responses, 60 values each (h[s][0] = 1.0);
// lpc, coeffs, params: in, the four subframes' filters. Reads no state.
void impulse_responses(VectorPath path, double h[subframe_count][subframe_length],
                       const double lpc[subframe_count][lpc_order], const WeightingCoeffs coeffs[subframe_count],
                       const HarmonicParams params[subframe_count]);

// The memories of the encoder's reconstructed path (fields of EncoderState).
// history: ringing_history (145 values, oldest first); speech: ring_fir_memory and
// weighted: ring_iir_memory (10 values each, newest first).

// target: in/out, 60 values; lpc, coeffs, params: in; history, speech, weighted: in.
// Subtracts the zero-input response of the current memories.
void subtract_ringing(VectorPath path, double target[subframe_length], const double lpc[lpc_order],
                      const WeightingCoeffs& coeffs, const HarmonicParams& params, const double history[history_length],
                      const double speech[lpc_order], const double weighted[lpc_order]);

// excitation: in the total excitation, out the reconstructed speech (60 values);
// lpc, coeffs: in; history, speech, weighted: in/out, advanced by the subframe.
void update_filter_memories(VectorPath path, double excitation[subframe_length], const double lpc[lpc_order],
                            const WeightingCoeffs& coeffs, double history[history_length], double speech[lpc_order],
                            double weighted[lpc_order]);

}  // namespace g7231
