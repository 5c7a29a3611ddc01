// Harmonic noise shaping: x[n] - gain x[n - lag] on the weighted speech.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

struct HarmonicParams {
  int lag;
  double gain;  // 0 makes the filter the identity
};

// path: in, the instruction set to run on (same result on every path); buffer: in,
// 385 values; start: in, 145 + 60 s; olp: in, open-loop lag of the half.
HarmonicParams harmonic_noise_params(VectorPath path, const double buffer[frame_buffer_length], int start, int olp);

// frame: out, samples offset..offset+59; buffer: in, 385 values; offset: in, 60 s; params: in.
void harmonic_noise_filter(double frame[frame_length], const double buffer[frame_buffer_length], int offset,
                           const HarmonicParams& params);

}  // namespace g7231
