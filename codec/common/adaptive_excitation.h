// Adaptive-codebook (pitch) contribution: delayed past excitation through five taps.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int pitch_residual_length = 64;

// out: out, 64 values; history: in, 145-value window ending just before the subframe;
// lag: in. Entry m is the excitation at m - 2 - lag, extended periodically.
void build_pitch_residual(double out[pitch_residual_length], const double* history, int lag);

// path: in, the instruction set to run on; tables: in, the pitch gain codebooks;
// out: out, 60 values; history: in, 145 values; base_lag, lag_offset, gain_index: in;
// rate: in, the rate whose gain codebook gain_index points into.
void decode_adaptive_excitation(VectorPath path, const TableSet& tables, double out[subframe_length],
                                const double* history, int base_lag, int lag_offset, int gain_index, int rate);

}  // namespace g7231
