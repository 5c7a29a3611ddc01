// Conversion of the codec's double samples to 16-bit PCM.
#pragma once

#include <cmath>
#include <cstdint>

namespace g7231 {

// Rounds one sample to 16 bits: halves away from zero, saturating; NaN gives 0.
// Inline, as it runs once a decoded sample. In range, converting to int truncates
// x -/+ 0.5 towards zero, which rounds halves away from zero.
inline int16_t round_to_pcm(double x) {
  if (std::isnan(x)) return 0;
  if (x < -32767.5) return -32768;
  if (x > 32766.5) return 32767;
  return static_cast<int16_t>(static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5));
}

}  // namespace g7231
