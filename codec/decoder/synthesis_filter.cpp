/*
 * Runs the recursive synthesis filter over one subframe in place: each output is the input plus a
 * weighted sum of the lpc_order outputs before it. The memory is unfolded into a buffer that the
 * new outputs extend, and its end is folded back for the next subframe.
 */
#include "codec/decoder/synthesis_filter.h"

#include "codec/common/filter_memory.h"

namespace g7231 {

namespace {

// x: in/out; lpc: in; history: in/out, lpc_order past outputs, oldest first, then room for 60.
[[gnu::always_inline]] inline void synthesize_body(double x[subframe_length], const double lpc[lpc_order],
                                                   double history[lpc_order + subframe_length]) {
  // A local copy, which the writes to speech and x cannot alias.
  double coeffs[lpc_order];
  for (int k = 0; k < lpc_order; ++k) coeffs[k] = lpc[k];
  double* speech = history + lpc_order;
  for (int n = 0; n < subframe_length; ++n) {
    // Reads outputs stored by earlier passes, so samples must be formed in ascending n.
    const double s = filter_sum(coeffs, opaque_history(speech + n)) + x[n];
    speech[n] = s;
    x[n] = s;
  }
}

G7231_VECTOR_PATHS(synthesize,
                   (double x[subframe_length], const double lpc[lpc_order],
                    double history[lpc_order + subframe_length]),
                   (x, lpc, history))

}  // namespace

void synthesis_filter(VectorPath path, double x[subframe_length], const double lpc[lpc_order],
                      double memory[lpc_order]) {
  double history[lpc_order + subframe_length];
  unfold_memory(history, memory);
  synthesize(path, x, lpc, history);
  fold_memory(memory, history + lpc_order + subframe_length);
}

}  // namespace g7231
