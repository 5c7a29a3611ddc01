// Windowed autocorrelation LPC analysis of the four subframes, with the sine detector.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int lpc_window_length = 180;
inline constexpr int acf_length = lpc_order + 1;  // r0..r10 of one subframe

// path: in, the instruction set to run on (same result on every path);
// lpc: out, 4 sets of 10 coefficients; acf: out, 4 autocorrelation vectors (r0..r10);
// history: in, lpc_history (120 samples); frame: in, 240 high-passed samples;
// sine_detector: in/out, the tone flags, advanced by the four subframes.
void lpc_analysis(VectorPath path, double lpc[subframe_count][lpc_order], double acf[subframe_count * acf_length],
                  const double history[lpc_history_length], const double frame[frame_length], int16_t& sine_detector);

}  // namespace g7231
