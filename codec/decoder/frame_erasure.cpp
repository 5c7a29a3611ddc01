/*
 * Conceals erased frames in two steps: the last good excitation is searched for a lag at which it
 * repeats well enough to count as voiced, then an erased frame repeats the history at that lag or,
 * for lag 0, becomes scaled noise.
 */
#include "codec/decoder/frame_erasure.h"

#include <algorithm>

#include "codec/common/basic_ops.h"
#include "codec/common/checks.h"
#include "codec/decoder/lag_correlation.h"

namespace g7231 {

namespace {

constexpr int correlation_window = 120;                              // the frame's last 120 excitation samples
constexpr int window_start = concealment_span - correlation_window;  // 145 samples of lags before it
static_assert(window_start == max_pitch_lag + lag_search_radius, "the longest lag reads the span's first sample");
constexpr double voicing_threshold = 0.125;       // on the squared normalised correlation
constexpr double noise_scale = 3.0517578125e-05;  // 2^-15: a 16-bit random value to +-1

}  // namespace

double concealment_energy(const double span[concealment_span]) {
  const double* x = span + window_start;
  return dot_product(x, x, correlation_window);
}

int16_t find_concealment_lag(VectorPath path, const double span[concealment_span], int lag) {
  const double* x = span + window_start;
  const int centre = std::min(lag, max_pitch_lag);
  double r[lag_candidates];
  correlate_past_lags(path, r, x, centre, correlation_window);
  double best = 0.0;
  int best_lag = centre;
  for (int i = 0; i < lag_candidates; ++i) {
    // Lags ascend and the comparison is strict, so ties keep the smaller lag.
    if (r[i] > best) {
      best = r[i];
      best_lag = centre - lag_search_radius + i;
    }
  }
  const double energy = concealment_energy(span);
  const double* past = x - best_lag;
  const double past_energy = dot_product(past, past, correlation_window);
  // The squared test avoids a root and a division: with energies 100 and 64 the threshold is 800,
  // so a correlation of 30 (900) is voiced and 28 (784) is not.
  if (best > 0.0 && best * best > voicing_threshold * energy * past_energy) {
    return static_cast<int16_t>(best_lag);
  }
  return 0;
}

void regenerate_excitation(double out[frame_length], double exc[frame_buffer_length], int16_t index, double gain,
                           int count, int16_t& seed) {
  G7231_ASSERT(count >= 1 && count <= erasure_limit);
  G7231_ASSERT(index >= 0 && index <= history_length && std::isfinite(gain));
  if (count >= erasure_limit) {
    std::fill(out, out + frame_length, 0.0);
    std::fill(exc, exc + frame_buffer_length, 0.0);
    return;
  }
  double* frame = exc + history_length;
  if (index != 0) {
    // Must run in ascending order: index 60 reads samples just written and repeats the last 60
    // history values four times. Attenuation waits for a second pass, or it would compound with
    // each repeat.
    for (int i = 0; i < frame_length; ++i) frame[i] = frame[i - index];
    for (int i = 0; i < frame_length; ++i) {
      frame[i] = frame[i] * erasure_attenuation;
      out[i] = frame[i];
    }
    return;
  }
  for (int i = 0; i < frame_length; ++i) out[i] = rand_next(seed) * gain * noise_scale;
  std::fill(exc, exc + frame_buffer_length, 0.0);
}

}  // namespace g7231
