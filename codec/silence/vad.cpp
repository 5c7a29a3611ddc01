/*
 * Classifies a frame as speech or silence by comparing its residual energy with a threshold that
 * follows the background noise. Periodicity is updated first because it steers the noise level,
 * which in turn sets the threshold; a hangover then bridges short drops in energy. The caller
 * supplies the lags and the inverse filter through VadState between calls.
 */
#include "codec/silence/vad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codec/common/basic_ops.h"
#include "codec/common/checks.h"
#include "codec/tables/vad_tables.h"

namespace g7231 {

namespace {

constexpr int16_t initial_hangover = 3;
constexpr double initial_level = 1024.0;
constexpr int16_t initial_old_lag = 1;
constexpr int16_t initial_new_lag = 60;
constexpr int16_t hangover_after_speech = 6;
constexpr int16_t max_speech_count = 3;
constexpr int16_t max_periodic_count = 6;

constexpr int lag_smallest_limit = 145;
constexpr int lag_multiples = 8;
constexpr int lag_tolerance = 3;
constexpr int periodic_lag_matches = 4;

constexpr int residual_start = 60;                      // the filter memory comes from the same frame
constexpr double residual_norm = 0.005555555555555556;  // 1/180
// The energy is half the residual's mean square: the scale on which the noise level's
// limits and the threshold table are set.
constexpr double energy_scale = 0.5;
constexpr double noise_rise = 1.03125;
constexpr double noise_fall = 0.99951171875;  // 2047/2048
constexpr double noise_floor = 128.0;
// A noise estimate above the last frame's energy falls towards it at once.
constexpr double noise_catch_up_energy = 0.75;
constexpr double noise_catch_up_level = 0.25;
// Keeps the exponent in vad_threshold at 17 or less; 131072 would give 18 and a table index of -1.
constexpr double noise_ceiling = 131071.0;
constexpr double threshold_scale = 0.000244140625;  // 1/4096
constexpr int threshold_top_exponent = 18;

// Updates periodic_count from the lags of the two previous frames and the tone flag.
void update_periodicity(VadState& st, int16_t sine_detector) {
  int smallest = lag_smallest_limit;
  for (int16_t lag : st.vad_lags) smallest = std::min<int>(smallest, lag);
  int count = 0;
  for (int16_t lag : st.vad_lags) {
    // With a smallest lag of 40, a lag of 81 counts through k = 2. A very small lag can match
    // several multiples: the start-up lags 1, 1, 60, 60 give 8 matches, not the 4 required, and so
    // are not periodic.
    for (int k = 1; k <= lag_multiples; ++k) {
      if (std::abs(k * smallest - lag) <= lag_tolerance) ++count;
    }
  }
  const bool periodic = count == periodic_lag_matches || sine_detector < 0;
  // Rises from 0 to its limit in three periodic frames but needs six others to return to 0.
  st.periodic_count = static_cast<int16_t>(st.periodic_count + (periodic ? 2 : -1));
  st.periodic_count = std::clamp<int16_t>(st.periodic_count, 0, max_periodic_count);
}

// Energy of the frame's residual through vad_lpc, over samples 60..239.
double residual_energy(const double vad_lpc[lpc_order], const double x[frame_length]) {
  double sum = 0.0;
  // Sample 60 reaches back to sample 50, so no history from an earlier frame is needed.
  for (int i = residual_start; i < frame_length; ++i) {
    double past[lpc_order];
    for (int k = 0; k < lpc_order; ++k) past[k] = x[i - 1 - k];
    const double r = x[i] - dot_product(vad_lpc, past, lpc_order);
    sum += r * r;
  }
  return sum * residual_norm * energy_scale;
}

void update_noise_level(VadState& st, double energy) {
  // Uses the previous frame's energy, so prev_energy is overwritten only below. From level 1024
  // and energy 512 the estimate drops to 640, then rises to 660 if no periodicity is counted.
  if (st.noise_level > st.prev_energy)
    st.noise_level = noise_catch_up_energy * st.prev_energy + noise_catch_up_level * st.noise_level;
  st.noise_level = st.noise_level * (st.periodic_count == 0 ? noise_rise : noise_fall);
  st.prev_energy = energy;
  if (st.noise_level < noise_floor) {
    st.noise_level = noise_floor;
  } else if (st.noise_level > noise_ceiling) {
    st.noise_level = noise_ceiling;
  }
}

}  // namespace

double vad_threshold(double noise_level) {
  int e = 0;
  const double f = std::frexp(noise_level, &e);
  // f lies in [0.5, 1), so a runs from 0 to 63/64 in steps of 1/64. Level 1024 has e = 11 and a =
  // 0, which selects entry 7 alone; 1536 has a = 0.5, midway between entries 7 and 6.
  const double a = std::floor(128.0 * f) / 64.0 - 1.0;
  const double factor =
      (1.0 - a) * vad_thresholds[threshold_top_exponent - e] + a * vad_thresholds[threshold_top_exponent - 1 - e];
  return factor * noise_level * threshold_scale;
}

namespace {

// The hangover machine. Returns the decision.
int16_t decide(VadState& st, double energy, double threshold) {
  if (energy >= threshold) {
    ++st.speech_count;
    ++st.hangover;
    // A single loud frame adds just one frame of hangover; a second one sets it to the full 6.
    if (st.speech_count >= 2) {
      st.hangover = hangover_after_speech;
      st.speech_count = std::min(st.speech_count, max_speech_count);
    }
    return 1;
  }
  st.speech_count = std::max<int16_t>(st.speech_count - 1, 0);
  if (st.speech_count >= 2) {
    st.hangover = hangover_after_speech;
    return 1;
  }
  if (st.hangover == 0) return 0;
  // Hangover is spent only once speech_count is down to 0. From a count of 3, eight quiet frames
  // still return 1: two while the count falls to 1, then six that use up the hangover.
  if (st.speech_count == 0) --st.hangover;
  return 1;
}

}  // namespace

void init_vad(VadState& st) {
  st = VadState{};
  // Even if the input starts quiet, the first three frames are therefore reported active.
  st.hangover = initial_hangover;
  st.prev_energy = initial_level;
  st.noise_level = initial_level;
  st.vad_lags[0] = initial_old_lag;
  st.vad_lags[1] = initial_old_lag;
  st.vad_lags[2] = initial_new_lag;
  st.vad_lags[3] = initial_new_lag;
}

int16_t vad_decide(VadState& st, int16_t sine_detector, const double x[frame_length]) {
  update_periodicity(st, sine_detector);
  const double energy = residual_energy(st.vad_lpc, x);
  update_noise_level(st, energy);
  G7231_ASSERT(std::isfinite(energy) && st.noise_level >= noise_floor && st.noise_level <= noise_ceiling);
  const int16_t active = decide(st, energy, vad_threshold(st.noise_level));
  G7231_ASSERT(st.speech_count >= 0 && st.speech_count <= max_speech_count && st.hangover >= 0);
  // Shifted only after update_periodicity has compared both pairs; entries 2 and 3 keep their old
  // values until the caller refills them.
  st.vad_lags[0] = st.vad_lags[2];
  st.vad_lags[1] = st.vad_lags[3];
  return active;
}

}  // namespace g7231
