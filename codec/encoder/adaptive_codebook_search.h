// Closed-loop pitch lag and five-tap gain search.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"

namespace g7231 {

inline constexpr int max_pitch_candidates = 4;

// What the search of each subframe of the last frame looked at: the candidates'
// correlation vectors and the size of the codebook each was scored in. Filled
// only while adaptive_search_trace points at a record (the table training tool
// sets it; normal runs leave it null).
struct AdaptiveSearchTrace {
  int candidates[subframe_count];
  int book_size[subframe_count][max_pitch_candidates];
  int searched_rows[subframe_count][max_pitch_candidates];
  double corr[subframe_count][max_pitch_candidates][pitch_gain_row_length];
};

extern AdaptiveSearchTrace* adaptive_search_trace;

// target: in/out, 60 values (the filtered adaptive contribution is removed);
// h: in, impulse response; history: in, excitation_history; params: in/out, reads
// olp_lag[s/2], writes lag_offset and gain_index of sub[s] and, in even subframes, olp_lag[s/2].
void adaptive_codebook_search(double target[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s);

}  // namespace g7231
