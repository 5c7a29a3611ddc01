/*
 * Measures every frame's level first and sets the flags in a second pass, since one threshold
 * depends on the loudest frame of the whole recording.
 */
#include "tools/corpus/speech_activity.h"

#include <algorithm>
#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/dimensions.h"

namespace g7231::tools {

std::vector<bool> active_speech_frames(const std::vector<double>& samples) {
  constexpr double full_scale = 32768.0;
  const std::size_t frames = samples.size() / frame_length;
  std::vector<double> level_db(frames);
  double loudest_db = -HUGE_VAL;
  for (std::size_t f = 0; f < frames; ++f) {
    const double* x = samples.data() + f * frame_length;
    const double mean_square = dot_product(x, x, frame_length) / frame_length;
    // An all-zero frame gives minus infinity, which fails the floor test below.
    level_db[f] = 10.0 * std::log10(mean_square / (full_scale * full_scale));
    loudest_db = std::max(loudest_db, level_db[f]);
  }
  std::vector<bool> active(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    // With the loudest frame at -20 dB the limit is -60 dB; at -40 dB the floor of -70 dB decides.
    active[f] = level_db[f] > active_floor_db && level_db[f] >= loudest_db - active_range_db;
  }
  return active;
}

}  // namespace g7231::tools
