#include "codec/decoder/formant_postfilter.h"

#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/filter_memory.h"
#include "codec/tables/postfilter_tables.h"

namespace g7231 {

namespace {

constexpr double parcor_keep = 0.75;      // smoothing of the first normalised autocorrelation
constexpr double parcor_update = 0.25;
constexpr double tilt_factor = -0.25;     // tilt compensation per unit of smoothed correlation
constexpr double gain_keep = 0.9375;      // per-sample smoothing of the output gain
constexpr double gain_update = 0.0625;
constexpr double gain_boost = 1.0625;     // output level above the energy-matching gain

}  // namespace

double formant_postfilter(DecoderState& st, double x[subframe_length], const double lpc[lpc_order]) {
  double num[lpc_order];
  double den[lpc_order];
  for (int k = 0; k < lpc_order; ++k) {
    num[k] = lpc[k] * pf_zero_factors[k];
    den[k] = lpc[k] * pf_pole_factors[k];
  }

  const double c1 = dot_product(x, x + 1, subframe_length - 1);
  const double c0 = dot_product(x, x, subframe_length);
  const double ratio = c0 > min_divisor ? c1 / c0 : 0.0;
  st.pf_parcor = parcor_keep * st.pf_parcor + parcor_update * ratio;
  const double tilt = tilt_factor * st.pf_parcor;

  for (int n = 0; n < subframe_length; ++n) {
    const double u = x[n] - dot_product(num, st.pf_fir_memory, lpc_order);
    push_memory(st.pf_fir_memory, x[n]);
    const double y = u + dot_product(den, st.pf_iir_memory, lpc_order);
    push_memory(st.pf_iir_memory, y);
    x[n] = y + tilt * st.pf_iir_memory[1];
  }
  return c0;
}

void gain_scaling(double& smoothed_gain, double x[subframe_length], double energy) {
  const double e = dot_product(x, x, subframe_length);
  const double g = e > min_divisor ? gain_update * std::sqrt(energy / e) : gain_update;
  for (int n = 0; n < subframe_length; ++n) {
    smoothed_gain = gain_keep * smoothed_gain + g;
    x[n] = (smoothed_gain * x[n]) * gain_boost;
  }
}

}  // namespace g7231
