#include "codec/decoder/pitch_postfilter.h"

#include <algorithm>
#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/tables/postfilter_tables.h"

namespace g7231 {

namespace {

constexpr int lag_search_radius = 3;        // candidates M-3 .. M+3 around the transmitted lag
constexpr double min_correlation = 0.25;    // r^2 must exceed this share of E0*e

// First sample of subframe s in the 385-value buffer.
int subframe_start(int s) { return history_length + subframe_length * s; }

// The transmitted lag, limited to the largest searchable centre.
int search_centre(int lag) { return std::min(lag, max_pitch_lag); }

// x: in, the subframe (with room for the segments around it); centre: in; direction:
// in, -1 for past or +1 for future segments; longest: in, largest allowed lag.
// Returns the lag of centre-3..centre+3 whose segment correlates best and
// positively with x (the smaller lag on ties), or 0.
int best_correlated_lag(const double* x, int centre, int direction, int longest) {
  double best = 0.0;
  int best_lag = 0;
  for (int L = centre - lag_search_radius; L <= centre + lag_search_radius && L <= longest; ++L) {
    const double r = dot_product(x, x + direction * L, subframe_length);
    if (r > best) {
      best = r;
      best_lag = L;
    }
  }
  return best_lag;
}

}  // namespace

int pitch_lag_backward(const double buffer[frame_buffer_length], int lag, int s) {
  // Every past segment lies inside the buffer.
  return -best_correlated_lag(buffer + subframe_start(s), search_centre(lag), -1, max_pitch_lag + lag_search_radius);
}

int pitch_lag_forward(const double buffer[frame_buffer_length], int lag, int s) {
  // The future segment must lie entirely inside the current frame.
  const int longest = frame_length - subframe_length - subframe_length * s;
  return best_correlated_lag(buffer + subframe_start(s), search_centre(lag), +1, longest);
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

PitchPostfilterParams pitch_postfilter_params(const double buffer[frame_buffer_length], int lag, int s, int rate) {
  const int back = pitch_lag_backward(buffer, lag, s);
  const int fwd = pitch_lag_forward(buffer, lag, s);
  if (back == 0 && fwd == 0) return PitchPostfilterParams{0, 0.0, 1.0};

  const double* x = buffer + subframe_start(s);
  const double E0 = dot_product(x, x, subframe_length);
  double rb = 0.0, eb = 0.0, rf = 0.0, ef = 0.0;
  if (back != 0) {
    rb = dot_product(x, x + back, subframe_length);
    eb = dot_product(x + back, x + back, subframe_length);
  }
  if (fwd != 0) {
    rf = dot_product(x, x + fwd, subframe_length);
    ef = dot_product(x + fwd, x + fwd, subframe_length);
  }

  const bool use_back = fwd == 0 || (back != 0 && rf * rf * eb < rb * rb * ef);
  return use_back ? pitch_postfilter_gains(back, E0, rb, eb, rate) : pitch_postfilter_gains(fwd, E0, rf, ef, rate);
}

void pitch_postfilter_apply(double out[frame_length], const double buffer[frame_buffer_length],
                            const PitchPostfilterParams& params, int s) {
  const double* x = buffer + subframe_start(s);
  const double* y = x + params.lag;
  double* target = out + subframe_length * s;
  for (int n = 0; n < subframe_length; ++n) target[n] = params.scale * x[n] + params.lag_gain * y[n];
}

}  // namespace g7231
