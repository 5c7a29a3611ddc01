#include "codec/decoder/pitch_postfilter.h"

#include <algorithm>
#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"
#include "codec/decoder/lag_correlation.h"
#include "codec/tables/postfilter_tables.h"

namespace g7231 {

namespace {

constexpr double min_correlation = 0.25;  // r^2 must exceed this share of E0*e

// First sample of subframe s in the 385-value buffer.
int subframe_start(int s) { return history_length + subframe_length * s; }

// The transmitted lag, limited to the largest searchable centre.
int search_centre(int lag) { return std::min(lag, max_pitch_lag); }

struct LagChoice {
  int lag;   // unsigned lag, 0 when none correlates positively
  double r;  // its correlation with the subframe, 0.0 for none
};

// r: in, correlations of the lags centre-3+i; count: in, how many of them are allowed.
// The lag with the highest positive correlation, the smaller lag on ties.
LagChoice best_correlated_lag(const double r[lag_candidates], int centre, int count) {
  LagChoice best{0, 0.0};
  for (int i = 0; i < count; ++i) {
    if (r[i] > best.r) best = LagChoice{centre - lag_search_radius + i, r[i]};
  }
  return best;
}

LagChoice search_backward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s) {
  // Every past segment lies inside the buffer.
  const int centre = search_centre(lag);
  double r[lag_candidates];
  correlate_past_lags(path, r, buffer + subframe_start(s), centre, subframe_length);
  return best_correlated_lag(r, centre, lag_candidates);
}

LagChoice search_forward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s) {
  // The future segment must lie entirely inside the current frame.
  const int longest = frame_length - subframe_length - subframe_length * s;
  const int centre = search_centre(lag);
  const int count = std::clamp(longest - (centre - lag_search_radius) + 1, 0, lag_candidates);
  const double* x = buffer + subframe_start(s);
  double r[lag_candidates];
  if (count == lag_candidates) {
    correlate_future_lags(path, r, x, centre, subframe_length);
  } else {
    for (int i = 0; i < count; ++i) r[i] = dot_product(x, x + centre - lag_search_radius + i, subframe_length);
  }
  return best_correlated_lag(r, centre, count);
}

// ea, eb: out, dot_product(a, a, 60) and dot_product(b, b, 60), as two lanes of one sum.
void paired_energies(double& ea, double& eb, const double a[subframe_length], const double b[subframe_length]) {
  HalfLanes sums = {};
#pragma GCC unroll 4
  for (int n = 0; n < subframe_length; ++n) {
    const HalfLanes v = {a[n], b[n]};
    sums += v * v;
  }
  ea = sums[0];
  eb = sums[1];
}

}  // namespace

int pitch_lag_backward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s) {
  return -search_backward(path, buffer, lag, s).lag;
}

int pitch_lag_forward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s) {
  return search_forward(path, buffer, lag, s).lag;
}

PitchPostfilterParams pitch_postfilter_gains(int lag, double E0, double r, double e, int rate) {
  const double w = pitch_pf_weight[rate];
  double g = 0.0;
  double scale = 1.0;
  if (r * r > min_correlation * E0 * e) {
    g = r >= e ? w : w * r / e;
    const double D = E0 + g * (e * g + 2.0 * r);
    scale = std::fabs(D) < min_divisor ? 0.0 : std::sqrt(E0 / D);
  }
  return PitchPostfilterParams{lag, scale * g, scale};
}

PitchPostfilterParams pitch_postfilter_params(VectorPath path, const double buffer[frame_buffer_length], int lag, int s,
                                              int rate) {
  // The searches' correlations of the chosen lags are the r of the choice.
  const LagChoice back = search_backward(path, buffer, lag, s);
  const LagChoice fwd = search_forward(path, buffer, lag, s);
  if (back.lag == 0 && fwd.lag == 0) return PitchPostfilterParams{0, 0.0, 1.0};

  const double* x = buffer + subframe_start(s);
  const double* past = x - back.lag;
  const double* future = x + fwd.lag;
  // The subframe's energy is summed beside a chosen segment's, one per lane.
  double E0 = 0.0;
  double eb = 0.0;
  double ef = 0.0;
  if (back.lag != 0) {
    paired_energies(E0, eb, x, past);
    if (fwd.lag != 0) ef = dot_product(future, future, subframe_length);
  } else {
    paired_energies(E0, ef, x, future);
  }
  const double rb = back.r;
  const double rf = fwd.r;

  const bool use_back = fwd.lag == 0 || (back.lag != 0 && rf * rf * eb < rb * rb * ef);
  return use_back ? pitch_postfilter_gains(-back.lag, E0, rb, eb, rate)
                  : pitch_postfilter_gains(fwd.lag, E0, rf, ef, rate);
}

void pitch_postfilter_apply(double out[frame_length], const double buffer[frame_buffer_length],
                            const PitchPostfilterParams& params, int s) {
  const double* x = buffer + subframe_start(s);
  const double* y = x + params.lag;
  double* target = out + subframe_length * s;
  // Unrolled by four, so that fewer instructions go to the loop itself.
#pragma GCC unroll 4
  for (int n = 0; n < subframe_length; ++n) target[n] = params.scale * x[n] + params.lag_gain * y[n];
}

}  // namespace g7231
