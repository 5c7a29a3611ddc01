#include "codec/decoder/synthesis_filter.h"

#include "codec/common/basic_ops.h"
#include "codec/common/filter_memory.h"

namespace g7231 {

void synthesis_filter(double x[subframe_length], const double lpc[lpc_order], double memory[lpc_order]) {
  for (int n = 0; n < subframe_length; ++n) {
    const double s = dot_product(lpc, memory, lpc_order) + x[n];
    push_memory(memory, s);
    x[n] = s;
  }
}

}  // namespace g7231
