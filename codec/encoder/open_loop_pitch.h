// Open-loop pitch estimate of one 120-sample half frame of weighted speech.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// buffer: in, 385 values (weighted history, then the weighted frame);
// start: in, 145 or 265. Returns a lag 18..142.
int open_loop_pitch(const double buffer[frame_buffer_length], int start);

}  // namespace g7231
