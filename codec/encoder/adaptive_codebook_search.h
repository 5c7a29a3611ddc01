// Closed-loop pitch lag and five-tap gain search.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int max_pitch_candidates = 4;

// What the search of each subframe of the last frame looked at: the candidates'
// correlation vectors and the size of the codebook each was scored in. Filled
// only by the traced search, which the table trainer runs through the traced
// encode_frame; the encoder as shipped keeps no record.
struct AdaptiveSearchTrace {
  int candidates[subframe_count];
  int book_size[subframe_count][max_pitch_candidates];
  int searched_rows[subframe_count][max_pitch_candidates];
  double corr[subframe_count][max_pitch_candidates][pitch_gain_row_length];
};

// path: in, the instruction set to run on; tables: in, the pitch gain codebooks;
// target: in/out, 60 values (the filtered adaptive contribution is removed);
// contribution: out, 60 values, the adaptive excitation of the chosen lag and gains, as
// decode_adaptive_excitation makes it; h: in, impulse response; history: in, excitation_history; params: in/out, reads
// olp_lag[s/2], writes lag_offset and gain_index of sub[s] and, in even subframes, olp_lag[s/2];
// s: in, 0..3; taming_error: in, 5 zones; sine_detector: in, the tone flags; rate: in,
// picks the gain codebooks.
void adaptive_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                              double contribution[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate);

// The same search, with the same results; trace: out, its entries of subframe s filled.
void adaptive_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                              double contribution[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate,
                              AdaptiveSearchTrace& trace);

}  // namespace g7231
