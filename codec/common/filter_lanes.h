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

// Synthesis 1/A(z) followed by a zero section and a pole section, as one step a sample:
// s[n] = synthesis sum + e[n], t[n] = s[n] - zero sum over past s, u[n] = pole sum over past
// u + t[n], every sum from 0.0 in ascending k. The three sums of a step depend only on
// earlier samples, so each takes a lane. s, u: out, 60 values; e: in, 60 values (may be s
// itself); lpc, zero, pole: in, 10 coefficients each; speech, zero_inputs, outputs: in/out,
// the memories (newest first) of s, of the zero section's input and of u; speech and
// zero_inputs may be one memory, as they hold the same values once a subframe has run.
template <class V>
[[gnu::always_inline]] inline void synthesis_cascade(double s[subframe_length], double u[subframe_length],
                                                     const double e[subframe_length], const double lpc[lpc_order],
                                                     const double zero[lpc_order], const double pole[lpc_order],
                                                     double speech[lpc_order], double zero_inputs[lpc_order],
                                                     double outputs[lpc_order]) {
  constexpr int synthesis_lane = 0;
  constexpr int zero_lane = 1;
  constexpr int pole_lane = 2;
  V taps[lpc_order];
  V past[lpc_order + subframe_length];
  for (int k = 0; k < lpc_order; ++k) {
    make_lanes(taps[k], lpc[k], zero[k], pole[k], 0.0);
    make_lanes(past[lpc_order - 1 - k], speech[k], zero_inputs[k], outputs[k], 0.0);
  }
  V* next = past + lpc_order;
  for (int n = 0; n < subframe_length; ++n, ++next) {
    V sum;
    tap_sum(sum, taps, next - 1);
    const double sn = sum[synthesis_lane] + e[n];
    const double tn = sn - sum[zero_lane];
    const double un = sum[pole_lane] + tn;
    make_lanes(*next, sn, sn, un, 0.0);
    s[n] = sn;
    u[n] = un;
  }
  lane_to_memory(speech, next - 1, synthesis_lane);
  lane_to_memory(zero_inputs, next - 1, zero_lane);
  lane_to_memory(outputs, next - 1, pole_lane);
}

}  // namespace g7231
