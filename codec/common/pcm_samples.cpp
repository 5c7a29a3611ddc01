#include "codec/common/pcm_samples.h"

#include <cmath>

#include "codec/common/basic_ops.h"

namespace g7231 {

int16_t round_to_pcm(double x) {
  if (std::isnan(x)) return 0;
  // The clipped ends, -32768 and 32767, round to themselves.
  const double clipped = clip_excitation(x);
  return static_cast<int16_t>(clipped < 0.0 ? std::trunc(clipped - 0.5) : std::trunc(clipped + 0.5));
}

}  // namespace g7231
