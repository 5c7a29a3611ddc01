// Order-10 filter memories held in lanes. Sums of one step that do not depend on
// each other (the sections of one filter, or filters that run side by side) each
// take a lane; the past values of all lanes form one sequence of Lanes entries,
// oldest first, so that a step appends one entry instead of shifting memories.
#pragma once

#include <cstring>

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

// synthesis_cascade laid out for 128-bit registers, where an idle fourth lane costs as much
// as the others: the synthesis and zero sums, which both read past speech, share one
// register, lane 0 and lane 1; the pole sum forms its products two taps at a time over its
// outputs kept newest first, and adds them in ascending k. Every sum is formed as there;
// the parameters are synthesis_cascade's.
[[gnu::always_inline]] inline void paired_synthesis_cascade(double s[subframe_length], double u[subframe_length],
                                                            const double e[subframe_length],
                                                            const double lpc[lpc_order], const double zero[lpc_order],
                                                            const double pole[lpc_order], double speech[lpc_order],
                                                            double zero_inputs[lpc_order], double outputs[lpc_order]) {
  static_assert(lpc_order % 2 == 0);
  HalfLanes taps[lpc_order];                    // (synthesis, zero) tap k
  HalfLanes past[lpc_order + subframe_length];  // (speech, zero section input), oldest first
  HalfLanes pole_taps[lpc_order / 2];           // pole taps 2j and 2j + 1
  double newest_first[subframe_length + lpc_order];
  for (int k = 0; k < lpc_order; ++k) {
    taps[k] = HalfLanes{lpc[k], zero[k]};
    past[lpc_order - 1 - k] = HalfLanes{speech[k], zero_inputs[k]};
    newest_first[subframe_length + k] = outputs[k];
  }
  for (int j = 0; j < lpc_order / 2; ++j) pole_taps[j] = HalfLanes{pole[2 * j], pole[2 * j + 1]};
  for (int n = 0; n < subframe_length; ++n) {
    HalfLanes sums = {};
    for (int k = 0; k < lpc_order; ++k) sums += taps[k] * past[lpc_order - 1 + n - k];
    const double* before = newest_first + subframe_length - n;  // u[n - 1], u[n - 2], ...
#if defined(__SSE2__)
    // Lane 0 of one register takes both additions: from the plain sum GCC makes two more
    // register copies per pair of taps.
    __m128d sum = _mm_setzero_pd();
    for (int j = 0; j < lpc_order / 2; ++j) {
      const __m128d products = _mm_mul_pd(pole_taps[j], _mm_loadu_pd(before + 2 * j));
      sum = _mm_add_sd(sum, products);
      sum = _mm_add_sd(sum, _mm_unpackhi_pd(products, products));
    }
    const double feedback = _mm_cvtsd_f64(sum);
#else
    double feedback = 0.0;
    for (int j = 0; j < lpc_order / 2; ++j) {
      HalfLanes older;
      std::memcpy(&older, before + 2 * j, sizeof older);
      const HalfLanes products = pole_taps[j] * older;
      feedback += products[0];
      feedback += products[1];
    }
#endif
    const double sn = sums[0] + e[n];
    const double un = feedback + (sn - sums[1]);
    past[lpc_order + n] = HalfLanes{sn, sn};
    newest_first[subframe_length - 1 - n] = un;
    s[n] = sn;
    u[n] = un;
  }
  for (int k = 0; k < lpc_order; ++k) {
    speech[k] = s[subframe_length - 1 - k];
    zero_inputs[k] = s[subframe_length - 1 - k];
    outputs[k] = newest_first[k];
  }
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
  if constexpr (registers_per_vector<V> == 2) {
    paired_synthesis_cascade(s, u, e, lpc, zero, pole, speech, zero_inputs, outputs);
    return;
  }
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
