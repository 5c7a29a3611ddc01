// Conversion of the codec's double samples to 16-bit PCM.
#pragma once

#include <cstdint>

namespace g7231 {

// Rounds one sample to 16 bits: halves away from zero, saturating; NaN gives 0.
int16_t round_to_pcm(double x);

}  // namespace g7231
