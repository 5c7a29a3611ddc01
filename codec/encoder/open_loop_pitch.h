// Open-loop pitch estimate of one 120-sample half frame of weighted speech.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// path: in, the instruction set to run on (same result on every path);
// buffer: in, 385 values (weighted history, then the weighted frame);
// start: in, 145 or 265. Returns a lag 18..142.
int open_loop_pitch(VectorPath path, const double buffer[frame_buffer_length], int start);

}  // namespace g7231
