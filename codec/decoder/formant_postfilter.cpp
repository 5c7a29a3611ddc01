#include "codec/decoder/formant_postfilter.h"

#include <cmath>
#include <cstring>

#include "codec/common/basic_ops.h"
#include "codec/common/filter_lanes.h"
#include "codec/common/lanes.h"
#include "codec/tables/postfilter_tables.h"

namespace g7231 {

namespace {

constexpr double parcor_keep = 0.75;  // smoothing of the first normalised autocorrelation
constexpr double parcor_update = 0.25;
constexpr double tilt_factor = -0.25;  // tilt compensation per unit of smoothed correlation
constexpr double gain_keep = 0.9375;   // per-sample smoothing of the output gain
constexpr double gain_update = 0.0625;
constexpr double gain_boost = 1.0625;  // output level above the energy-matching gain

static_assert(subframe_length % lane_count == 0);

// x: in the subframe's excitation, out its postfiltered speech; lpc: in; parcor: in/out,
// the smoothed correlation; synthesis, fir_memory, iir_memory: in/out, newest first;
// energy: out, the energy of the synthesized speech. Synthesis and the postfilter's zero
// and pole sections run as one cascade; the tilt term, which needs the correlation of the
// whole synthesized subframe, follows, four samples at a time, one per lane.
template <class Lanes>
[[gnu::always_inline]] inline void formant_run_body(double x[subframe_length], const double lpc[lpc_order],
                                                    double& parcor, double synthesis[lpc_order],
                                                    double fir_memory[lpc_order], double iir_memory[lpc_order],
                                                    double& energy) {
  double num[lpc_order];
  double den[lpc_order];
  for (int k = 0; k < lpc_order; ++k) {
    num[k] = lpc[k] * pf_zero_factors[k];
    den[k] = lpc[k] * pf_pole_factors[k];
  }
  double speech[subframe_length];
  double pole[1 + subframe_length];  // the last output before the subframe, then the subframe's
  pole[0] = iir_memory[0];
  double* out = pole + 1;
  synthesis_cascade<Lanes>(speech, out, x, lpc, num, den, synthesis, fir_memory, iir_memory);
  double c0, c1;  // the energy of the synthesized speech and its first correlation
  if constexpr (registers_per_vector<Lanes> == 2) {
    // On 128-bit registers as two lanes of one sum: s[n] times (s[n], s[n + 1]).
    HalfLanes sums = {};
#pragma GCC unroll 4
    for (int n = 0; n + 1 < subframe_length; ++n) {
      const HalfLanes here = {speech[n]};
      HalfLanes here_and_next;
      std::memcpy(&here_and_next, speech + n, sizeof here_and_next);
      sums += __builtin_shufflevector(here, here, 0, 0) * here_and_next;
    }
    c0 = sums[0] + speech[subframe_length - 1] * speech[subframe_length - 1];
    c1 = sums[1];
  } else {
    c1 = dot_product(speech, speech + 1, subframe_length - 1);
    c0 = dot_product(speech, speech, subframe_length);
  }
  const double ratio = c0 > min_divisor ? c1 / c0 : 0.0;
  parcor = parcor_keep * parcor + parcor_update * ratio;
  Lanes t;
  broadcast_lanes(t, tilt_factor * parcor);
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes y, previous;
    load_lanes(y, out + n);
    load_lanes(previous, out + n - 1);
    store_lanes(x + n, y + t * previous);
  }
  energy = c0;
}

G7231_LANE_PATHS(formant_run,
                 (double x[subframe_length], const double lpc[lpc_order], double& parcor, double synthesis[lpc_order],
                  double fir_memory[lpc_order], double iir_memory[lpc_order], double& energy),
                 (x, lpc, parcor, synthesis, fir_memory, iir_memory, energy))

// x: in/out; energy: in, the subframe's energy before the formant postfilter; gain: in/out.
template <class Lanes>
[[gnu::always_inline]] inline void gain_scaling_run_body(double x[subframe_length], double energy, double& gain) {
  const double e = dot_product(x, x, subframe_length);
  const double g = e > min_divisor ? gain_update * std::sqrt(energy / e) : gain_update;
  // The smoothing recursion alone, unrolled by four so that fewer instructions go to the
  // loop itself, then the independent products, four at a time, one per lane.
  double smoothed[subframe_length];
  double last = gain;
#pragma GCC unroll 4
  for (int n = 0; n < subframe_length; ++n) {
    last = gain_keep * last + g;
    smoothed[n] = last;
  }
  Lanes boost;
  broadcast_lanes(boost, gain_boost);
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes s, v;
    load_lanes(s, smoothed + n);
    load_lanes(v, x + n);
    store_lanes(x + n, (s * v) * boost);
  }
  gain = last;
}

G7231_LANE_PATHS(gain_scaling_run, (double x[subframe_length], double energy, double& gain), (x, energy, gain))

}  // namespace

double postfiltered_synthesis(VectorPath path, DecoderState& st, double x[subframe_length],
                              const double lpc[lpc_order]) {
  double energy = 0.0;
  formant_run(path, x, lpc, st.pf_parcor, st.synth_memory, st.pf_fir_memory, st.pf_iir_memory, energy);
  return energy;
}

void gain_scaling(VectorPath path, double& smoothed_gain, double x[subframe_length], double energy) {
  gain_scaling_run(path, x, energy, smoothed_gain);
}

}  // namespace g7231
