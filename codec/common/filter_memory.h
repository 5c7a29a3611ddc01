// Newest-first memories of the codec's order-10 filters.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// memory: in/out, lpc_order values, newest first; value: in, the new newest value.
// Drops the oldest value.
inline void push_memory(double memory[lpc_order], double value) {
  for (int k = lpc_order - 1; k > 0; --k) memory[k] = memory[k - 1];
  memory[0] = value;
}

}  // namespace g7231
