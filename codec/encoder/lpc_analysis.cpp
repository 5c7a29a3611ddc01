#include "codec/encoder/lpc_analysis.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/common/lanes.h"
#include "codec/common/levinson_durbin.h"
#include "codec/tables/analysis_tables.h"

namespace g7231 {

namespace {

constexpr int analysis_buffer_length = lpc_history_length + frame_length;  // 360

// Lag 0 is normalised by 1/180^2 and raised by 1/1024 of itself (white-noise correction);
// the other lags are normalised by 1/180^2 only.
constexpr double r0_scale = 3.0894338348765434e-05;
constexpr double lag_scale = 3.08641975308642e-05;

// A negated second reflection coefficient above this marks a tone-like subframe.
constexpr double sine_k2_threshold = 0.95;

// Bits 0..14 hold the flags of the last 15 subframes; bit 15 is the tone decision,
// set when more than 13 of them are flagged.
constexpr uint16_t sine_flag_bits = 0x7fff;
constexpr uint16_t sine_tone_bit = 0x8000;
constexpr int sine_tone_min_flags = 14;

// Lags 0..11 in three lane vectors (lag 11 is formed but unused); the windowed samples
// carry zeros beyond the window for its lane.
constexpr int lag_vectors = 3;
constexpr int padded_window_length = lpc_window_length + lane_count;
// Up to here every lag 0..10 has a term; the shorter sums of the higher lags end later.
constexpr int common_terms = lpc_window_length - lpc_order;
static_assert(lpc_window_length % lane_count == 0, "the window is applied four samples at a time");
static_assert(lag_vectors * lane_count > lpc_order, "the lane vectors cover lags 0..10");

// sums: out, sums[lag] = dot_product(w, w + lag, 180 - lag) for lag 0..10, w the
// segment under the window; segment: in, 180 samples. Each lane sums one lag in
// ascending order from 0.0; past the common terms each sum goes on alone.
template <class Lanes>
[[gnu::always_inline]] inline void autocorrelate_body(double sums[acf_length], const double* segment) {
  double windowed[padded_window_length];
  for (int n = 0; n < lpc_window_length; n += lane_count) {
    Lanes window, samples;
    load_lanes(window, lpc_window + n);
    load_lanes(samples, segment + n);
    const Lanes product = window * samples;
    store_lanes(windowed + n, product);
  }
  for (int n = lpc_window_length; n < padded_window_length; ++n) windowed[n] = 0.0;
  Lanes sum[lag_vectors] = {};
#pragma GCC unroll 4
  for (int n = 0; n < common_terms; ++n) add_products<lag_vectors>(sum, windowed[n], windowed + n, lane_count);
  for (int lag = 0; lag <= lpc_order; ++lag) {
    double total = sum[lag / lane_count][lag % lane_count];
    for (int n = common_terms; n < lpc_window_length - lag; ++n) total += windowed[n] * windowed[n + lag];
    sums[lag] = total;
  }
}

G7231_LANE_PATHS(autocorrelate, (double sums[acf_length], const double* segment), (sums, segment))

}  // namespace

void lpc_analysis(VectorPath path, double lpc[subframe_count][lpc_order], double acf[subframe_count * acf_length],
                  const double history[lpc_history_length], const double frame[frame_length], int16_t& sine_detector) {
  double buffer[analysis_buffer_length];
  std::copy(history, history + lpc_history_length, buffer);
  std::copy(frame, frame + frame_length, buffer + lpc_history_length);

  auto detector = static_cast<uint16_t>(sine_detector);

  for (int s = 0; s < subframe_count; ++s) {
    double sums[acf_length];
    autocorrelate(path, sums, buffer + subframe_length * s);

    double* r = acf + acf_length * s;
    r[0] = sums[0] * r0_scale;
    for (int lag = 1; lag <= lpc_order; ++lag) {
      r[lag] = r[0] == 0.0 ? 0.0 : sums[lag] * lag_window[lag - 1] * lag_scale;
    }

    double k2 = 0.0;
    levinson_durbin(lpc[s], r + 1, r[0], &k2);

    detector = static_cast<uint16_t>(detector << 1);
    if (k2 > sine_k2_threshold) detector |= 1u;
  }

  detector &= sine_flag_bits;
  if (std::popcount(detector) >= sine_tone_min_flags) detector |= sine_tone_bit;
  sine_detector = static_cast<int16_t>(detector);
}

}  // namespace g7231
