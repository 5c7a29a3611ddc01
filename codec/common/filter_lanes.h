// Order-10 filter memories held in lanes. Sums of one step that do not depend on
// each other (the sections of one filter, or filters that run side by side) each
// take a lane; the past values of all lanes form one sequence of Lanes entries,
// oldest first, so that a step appends one entry instead of shifting memories.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/lanes.h"

namespace g7231 {

// sum: out, lane by lane the sum of taps[k] * newest[-k] over k = 0..9, from 0.0 upwards;
// taps: in, 10 entries; newest: in, the latest entry of a past of at least 10 entries.
template <class V>
[[gnu::always_inline]] inline void tap_sum(V& sum, const V taps[lpc_order], const V* newest) {
  sum = V{};
  for (int k = 0; k < lpc_order; ++k) sum += taps[k] * newest[-k];
}

// memory: out, 10 values, newest first; newest: in, the latest entry of a past of at
// least 10 entries; lane: in.
template <class V>
[[gnu::always_inline]] inline void lane_to_memory(double memory[lpc_order], const V* newest, int lane) {
  for (int k = 0; k < lpc_order; ++k) memory[k] = newest[-k][lane];
}

}  // namespace g7231
