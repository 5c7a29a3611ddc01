/*
 * Rounds by moving half a unit away from zero and truncating, after range checks that keep the
 * cast defined.
 */
#include "codec/common/pcm_samples.h"

#include <cmath>

namespace g7231 {

int16_t round_to_pcm(double x) {
  if (std::isnan(x)) return 0;
  if (x < -32767.5) return -32768;
  if (x > 32766.5) return 32767;
  return static_cast<int16_t>(x < 0.0 ? std::trunc(x - 0.5) : std::trunc(x + 0.5));
}

}  // namespace g7231
