#include "codec/encoder/filter_cascade.h"

#include <algorithm>

#include "codec/common/filter_lanes.h"
#include "codec/common/lanes.h"

namespace g7231 {

namespace {

// The memories (oldest first) followed by one entry per step of the subframe.
constexpr int cascade_past_length = lpc_order + subframe_length;

constexpr double unit_impulse[subframe_length] = {1.0};
constexpr double no_excitation[subframe_length] = {};
constexpr double silent_history[history_length] = {};

// Runs synthesis then weighting over one subframe. s: out, 60 values of s; u: out, 60
// values of u; e: in, 60 excitation values (may be s itself); lpc, coeffs: in;
// speech, weighted: in/out, the memories of s and u (10 values each, newest first).
template <class Lanes>
[[gnu::always_inline]] inline void run_cascade_body(double s[subframe_length], double u[subframe_length],
                                                    const double e[subframe_length], const double lpc[lpc_order],
                                                    const WeightingCoeffs& coeffs, double speech[lpc_order],
                                                    double weighted[lpc_order]) {
  synthesis_cascade<Lanes>(s, u, e, lpc, coeffs.zero, coeffs.pole, speech, speech, weighted);
}

G7231_LANE_PATHS(run_cascade,
                 (double s[subframe_length], double u[subframe_length], const double e[subframe_length],
                  const double lpc[lpc_order], const WeightingCoeffs& coeffs, double speech[lpc_order],
                  double weighted[lpc_order]),
                 (s, u, e, lpc, coeffs, speech, weighted))

// The impulse responses of the four subframes run side by side, one subframe per lane.
// The synthesis output does not depend on the weighting, nor the zero section on the
// pole section, so each section runs over the whole subframe in turn and needs only
// its own ten taps at a time. u: out, the four subframes' 60 u values; lpc, coeffs: in,
// the four subframes' filters.
template <class Lanes>
[[gnu::always_inline]] inline void cascade_from_rest_body(double u[subframe_count][subframe_length],
                                                          const double lpc[subframe_count][lpc_order],
                                                          const WeightingCoeffs coeffs[subframe_count]) {
  static_assert(subframe_count == lane_count, "one subframe per lane");
  Lanes taps[lpc_order];
  Lanes speech[cascade_past_length];
  Lanes weighted[cascade_past_length];
  for (int k = 0; k < lpc_order; ++k) {
    speech[k] = Lanes{};
    weighted[k] = Lanes{};
  }

  for (int k = 0; k < lpc_order; ++k) gather_lanes(taps[k], &lpc[0][k], lpc_order);
  for (int n = 0; n < subframe_length; ++n) {
    Lanes synthesis, e;
    tap_sum(synthesis, taps, speech + lpc_order - 1 + n);
    broadcast_lanes(e, unit_impulse[n]);
    speech[lpc_order + n] = synthesis + e;
  }

  Lanes shaped[subframe_length];  // s less the zero section's sum over the s before it
  for (int k = 0; k < lpc_order; ++k) {
    make_lanes(taps[k], coeffs[0].zero[k], coeffs[1].zero[k], coeffs[2].zero[k], coeffs[3].zero[k]);
  }
  for (int n = 0; n < subframe_length; ++n) {
    Lanes zero;
    tap_sum(zero, taps, speech + lpc_order - 1 + n);
    shaped[n] = speech[lpc_order + n] - zero;
  }

  for (int k = 0; k < lpc_order; ++k) {
    make_lanes(taps[k], coeffs[0].pole[k], coeffs[1].pole[k], coeffs[2].pole[k], coeffs[3].pole[k]);
  }
  for (int n = 0; n < subframe_length; ++n) {
    Lanes pole;
    tap_sum(pole, taps, weighted + lpc_order - 1 + n);
    weighted[lpc_order + n] = pole + shaped[n];
  }

  for (int q = 0; q < subframe_count; ++q) {
    for (int n = 0; n < subframe_length; ++n) u[q][n] = weighted[lpc_order + n][q];
  }
}

G7231_LANE_PATHS(cascade_from_rest,
                 (double u[subframe_count][subframe_length], const double lpc[subframe_count][lpc_order],
                  const WeightingCoeffs coeffs[subframe_count]),
                 (u, lpc, coeffs))

// out: out, 60 values u[n] - gain * u[n - lag]; u: in, the subframe's 60 u values;
// past: in, the 145 u values before them, oldest first.
void harmonic_output(double out[subframe_length], const double u[subframe_length], const double past[history_length],
                     const HarmonicParams& params) {
  const int own = std::min(params.lag, subframe_length);  // from here on u[n - lag] is the subframe's own
  for (int n = 0; n < own; ++n) out[n] = u[n] - params.gain * past[history_length + n - params.lag];
  for (int n = own; n < subframe_length; ++n) out[n] = u[n] - params.gain * u[n - params.lag];
}

}  // namespace

void impulse_responses(VectorPath path, double h[subframe_count][subframe_length],
                       const double lpc[subframe_count][lpc_order], const WeightingCoeffs coeffs[subframe_count],
                       const HarmonicParams params[subframe_count]) {
  double u[subframe_count][subframe_length];
  cascade_from_rest(path, u, lpc, coeffs);
  for (int q = 0; q < subframe_count; ++q) harmonic_output(h[q], u[q], silent_history, params[q]);
}

void subtract_ringing(VectorPath path, double target[subframe_length], const double lpc[lpc_order],
                      const WeightingCoeffs& coeffs, const HarmonicParams& params, const double history[history_length],
                      const double speech[lpc_order], const double weighted[lpc_order]) {
  double speech_copy[lpc_order];
  double weighted_copy[lpc_order];
  std::copy(speech, speech + lpc_order, speech_copy);
  std::copy(weighted, weighted + lpc_order, weighted_copy);

  double s[subframe_length];
  double u[subframe_length];
  run_cascade(path, s, u, no_excitation, lpc, coeffs, speech_copy, weighted_copy);
  double ringing[subframe_length];
  harmonic_output(ringing, u, history, params);
  for (int n = 0; n < subframe_length; ++n) target[n] = target[n] - ringing[n];
}

void update_filter_memories(VectorPath path, double excitation[subframe_length], const double lpc[lpc_order],
                            const WeightingCoeffs& coeffs, double history[history_length], double speech[lpc_order],
                            double weighted[lpc_order]) {
  std::copy(history + subframe_length, history + history_length, history);
  double* newest = history + history_length - subframe_length;
  run_cascade(path, excitation, newest, excitation, lpc, coeffs, speech, weighted);
}

}  // namespace g7231
