// Adaptive-codebook (pitch) contribution: delayed past excitation through five taps.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

inline constexpr int pitch_residual_length = 64;

// A pitch gain codebook together with its taming gains.
struct PitchGainCodebook {
  const double (*rows)[pitch_gain_row_length];
  const double* taming_gain;
  int size;
};

// The codebook of a half frame: 170 rows at 5.3 kbit/s or when base_lag >= 58, else
// 85 rows. base_lag: in, olp_lag of the half; rate: in, rate_63 or rate_53.
PitchGainCodebook select_pitch_gain_codebook(int base_lag, int rate);

// out: out, 64 values; history: in, 145-value window ending just before the subframe;
// lag: in. Entry m is the excitation at m - 2 - lag, extended periodically.
void build_pitch_residual(double out[pitch_residual_length], const double* history, int lag);

// out: out, 60 values; history: in, 145 values; base_lag, lag_offset, gain_index: in;
// rate: in, the rate whose gain codebook gain_index points into.
void decode_adaptive_excitation(double out[subframe_length], const double* history, int base_lag,
                                int lag_offset, int gain_index, int rate);

}  // namespace g7231
