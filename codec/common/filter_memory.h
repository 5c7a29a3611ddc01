// Newest-first memories of the codec's order-10 filters.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// A filter run over a subframe keeps its past as one oldest-first history, so that
// no memory is shifted per sample: lpc_order values from the memory, then the new ones.
// history: out, lpc_order values, oldest first; memory: in, newest first.
inline void unfold_memory(double history[lpc_order], const double memory[lpc_order]) {
  for (int k = 0; k < lpc_order; ++k) history[lpc_order - 1 - k] = memory[k];
}

// memory: out, newest first; end: in, one past the newest value of an oldest-first history.
inline void fold_memory(double memory[lpc_order], const double* end) {
  for (int k = 0; k < lpc_order; ++k) memory[k] = end[-1 - k];
}

// now, as an address the compiler cannot follow from one sample to the next, so that a
// filter loop reads its past from memory with each product instead of rotating the
// whole past through registers, which takes more instructions than it saves.
inline const double* opaque_history(const double* now) {
  asm("" : "+r"(now));
  return now;
}

// Sum of c[k]*now[-1-k] for k = 0..9, accumulated from 0.0 in ascending k: the filter sum
// over the lpc_order values of an oldest-first history that precede now.
inline double filter_sum(const double c[lpc_order], const double* now) {
  double sum = 0.0;
  for (int k = 0; k < lpc_order; ++k) sum += c[k] * now[-1 - k];
  return sum;
}

}  // namespace g7231
