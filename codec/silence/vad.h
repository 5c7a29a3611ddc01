// Voice activity detector: residual energy against an adaptive noise threshold, with hangover.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231 {

struct VadState {
  int16_t hangover;           // active frames still owed after speech
  int16_t speech_count;       // recent frames above the threshold, 0..3
  double prev_energy;         // residual energy of the previous frame
  double noise_level;         // background noise estimate, 128..131071
  int16_t periodic_count;     // periodicity counter, 0..6
  int16_t vad_lags[4];        // open-loop lags: 0-1 of the older frame, 2-3 of the newer
  double vad_lpc[lpc_order];  // inverse filter of the residual (predictor form)
};

// st: out, the detector's start-up state.
void init_vad(VadState& st);

// The speech threshold for a noise level within 128..131071: the level times a
// factor interpolated, within the level's octave, between two table entries.
double vad_threshold(double noise_level);

// st: in/out; sine_detector: in, the encoder's tone flags; x: in, the frame's 240
// high-passed samples. Returns 1 (active) or 0 (inactive). vad_lags[2..3] are the
// caller's to fill with the frame's open-loop lags after the decision.
int16_t vad_decide(VadState& st, int16_t sine_detector, const double x[frame_length]);

}  // namespace g7231
