// Concealment of erased frames: lag estimate and regenerated excitation.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int erasure_limit = 3;
inline constexpr double erasure_attenuation = 0.75;

// span: in, the last 265 values of an excitation buffer (history, then the frame).
// Returns the energy of the frame's last 120 excitation samples.
double concealment_energy(const double span[concealment_span]);

// span: in, the last 265 values of an excitation buffer; lag: in, transmitted lag of the
// second half (searched as at most 142). Returns the best-correlated lag within +-3 of
// the transmitted one when the frame is voiced, or 0 for unvoiced.
int16_t find_concealment_lag(VectorPath path, const double span[concealment_span], int lag);

// out: out, 240 values; exc: in/out, 385-value buffer, entries 0..144 the history;
// index: in, concealment lag 1..145, or 0 for noise; gain: in, noise gain;
// count: in, erasure count (3 or more gives silence); seed: in/out, noise seed.
// Voiced: the history is continued at the lag and attenuated by 0.75 in exc and out.
// Unvoiced or silent: exc is cleared so that the next history is zero.
void regenerate_excitation(double out[frame_length], double exc[frame_buffer_length], int16_t index, double gain,
                           int count, int16_t& seed);

}  // namespace g7231
