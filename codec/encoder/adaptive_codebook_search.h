// Closed-loop pitch lag and five-tap gain search.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"

namespace g7231 {

// target: in/out, 60 values (the filtered adaptive contribution is removed);
// h: in, impulse response; history: in, excitation_history; params: in/out, reads
// olp_lag[s/2], writes lag_offset and gain_index of sub[s] and, in even subframes, olp_lag[s/2].
void adaptive_codebook_search(double target[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s);

}  // namespace g7231
