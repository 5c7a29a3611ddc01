// Comfort-noise excitation, generated identically by the encoder and the decoder.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int16_t cng_seed_start = 12345;

// Each frame of a silence period after its first moves the comfort-noise gain one
// eighth of the way from gain to target; encoder and decoder must agree on this step.
inline constexpr double cng_gain_keep = 0.875;
inline constexpr double cng_gain_approach = 0.125;
inline double approach_cng_gain(double gain, double target) {
  return cng_gain_keep * gain + cng_gain_approach * target;
}

// path: in, the instruction set to run on; tables: in, the pitch gain codebooks; gain: in, target amplitude; history:
// in/out, 145-value excitation history; out: out, 240 values; seed: in/out, advanced by 30 draws; params: out, olp_lag
// and the lag_offset and gain_index of every subframe (no other field); rate: in, the rate the pitch gain rows are
// decoded at.
void cng_excitation(VectorPath path, const TableSet& tables, double gain, double history[history_length],
                    double out[frame_length], int16_t& seed, FrameParams& params, int rate);

}  // namespace g7231
