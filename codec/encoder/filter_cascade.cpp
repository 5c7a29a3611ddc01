#include "codec/encoder/filter_cascade.h"

#include <algorithm>

#include "codec/common/basic_ops.h"
#include "codec/common/filter_memory.h"

namespace g7231 {

namespace {

// Past u values followed by the ones of the current subframe.
constexpr int extended_history_length = history_length + subframe_length;

// One step of synthesis then weighting. e: in; lpc, coeffs: in; speech: in/out, past s
// (10, newest first), receives s; weighted: in/out, past u (10, newest first), receives u.
// Returns u. Inline: it is the body of every cascade loop, and a call per sample
// would also turn the memory shifts into library calls.
inline double cascade_step(double e, const double lpc[lpc_order], const WeightingCoeffs& coeffs,
                           double speech[lpc_order], double weighted[lpc_order]) {
  const double s = dot_product(lpc, speech, lpc_order) + e;
  const double t = s - dot_product(coeffs.zero, speech, lpc_order);
  push_memory(speech, s);
  const double u = dot_product(coeffs.pole, weighted, lpc_order) + t;
  push_memory(weighted, u);
  return u;
}

// Runs the whole cascade over one subframe. out: out, 60 values; e_first: in, the
// excitation of sample 0 (the others are zero); speech, weighted: in/out, the memories;
// u_history: in/out, 205 values whose first 145 are the past u values.
void run_cascade(double out[subframe_length], double e_first, const double lpc[lpc_order],
                 const WeightingCoeffs& coeffs, const HarmonicParams& params, double speech[lpc_order],
                 double weighted[lpc_order], double u_history[extended_history_length]) {
  for (int n = 0; n < subframe_length; ++n) {
    const double u = cascade_step(n == 0 ? e_first : 0.0, lpc, coeffs, speech, weighted);
    u_history[history_length + n] = u;
    out[n] = u - params.gain * u_history[history_length + n - params.lag];
  }
}

}  // namespace

void impulse_response(double h[subframe_length], const double lpc[lpc_order], const WeightingCoeffs& coeffs,
                      const HarmonicParams& params) {
  double speech[lpc_order] = {};
  double weighted[lpc_order] = {};
  double u_history[extended_history_length] = {};
  run_cascade(h, 1.0, lpc, coeffs, params, speech, weighted, u_history);
}

void subtract_ringing(double target[subframe_length], const double lpc[lpc_order], const WeightingCoeffs& coeffs,
                      const HarmonicParams& params, const double history[history_length],
                      const double speech[lpc_order], const double weighted[lpc_order]) {
  double speech_copy[lpc_order];
  double weighted_copy[lpc_order];
  double u_history[extended_history_length];
  std::copy(speech, speech + lpc_order, speech_copy);
  std::copy(weighted, weighted + lpc_order, weighted_copy);
  std::copy(history, history + history_length, u_history);

  double ringing[subframe_length];
  run_cascade(ringing, 0.0, lpc, coeffs, params, speech_copy, weighted_copy, u_history);
  for (int n = 0; n < subframe_length; ++n) target[n] = target[n] - ringing[n];
}

void update_filter_memories(double excitation[subframe_length], const double lpc[lpc_order],
                            const WeightingCoeffs& coeffs, double history[history_length],
                            double speech[lpc_order], double weighted[lpc_order]) {
  std::copy(history + subframe_length, history + history_length, history);
  double* newest = history + history_length - subframe_length;
  for (int n = 0; n < subframe_length; ++n) {
    newest[n] = cascade_step(excitation[n], lpc, coeffs, speech, weighted);
    excitation[n] = speech[0];
  }
}

}  // namespace g7231
