// Voice activity detector: residual energy against an adaptive noise threshold, with hangover.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231 {

struct VadState {
  int16_t hangover;             // active frames still owed after speech
  int16_t speech_count;         // recent frames above the threshold, 0..3
  double prev_energy;           // residual energy of the previous frame
  double noise_level;           // background noise estimate, 128..131071
  int16_t periodic_count;       // periodicity counter, 0..6
  int16_t vad_lags[4];          // open-loop lags: 0-1 of the older frame, 2-3 of the newer
  double vad_lpc[lpc_order];    // inverse filter of the residual (predictor form)
};

extern VadState vad_state;

void init_vad();

// The speech threshold for a noise level within 128..131071: the level times a
// factor interpolated, within the level's octave, between two table entries.
double vad_threshold(double noise_level);

// x: in, the frame's 240 high-passed samples. Returns 1 (active) or 0 (inactive);
// always 1 when vad_enabled is clear.
int16_t vad_decide(const double x[frame_length]);

}  // namespace g7231
