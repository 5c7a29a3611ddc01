#include "codec/encoder/lpc_analysis.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/common/basic_ops.h"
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

}  // namespace

void lpc_analysis(double lpc[subframe_count][lpc_order], double acf[subframe_count * acf_length],
                  const double history[lpc_history_length], const double frame[frame_length],
                  int16_t& sine_detector) {
  double buffer[analysis_buffer_length];
  std::copy(history, history + lpc_history_length, buffer);
  std::copy(frame, frame + frame_length, buffer + lpc_history_length);

  auto detector = static_cast<uint16_t>(sine_detector);

  for (int s = 0; s < subframe_count; ++s) {
    const double* segment = buffer + subframe_length * s;
    double windowed[lpc_window_length];
    for (int n = 0; n < lpc_window_length; ++n) windowed[n] = lpc_window[n] * segment[n];

    double* r = acf + acf_length * s;
    r[0] = dot_product(windowed, windowed, lpc_window_length) * r0_scale;
    for (int lag = 1; lag <= lpc_order; ++lag) {
      r[lag] = r[0] == 0.0 ? 0.0
                           : dot_product(windowed, windowed + lag, lpc_window_length - lag) *
                                 lag_window[lag - 1] * lag_scale;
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
