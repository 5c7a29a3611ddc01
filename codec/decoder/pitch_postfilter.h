// Long-term postfilter of the decoded excitation.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

struct PitchPostfilterParams {
  int lag;          // -L past segment, +L future segment, 0 none
  double lag_gain;  // weight of the lagged segment
  double scale;     // weight of the current segment
};

// path: in, the instruction set to run on (same result on every path); buffer: in, 385
// values (history then frame); lag: in, olp_lag of the half; s: in, 0..3.
// Lags are searched within +-3 of lag, lag being limited to 142.
// Returns the negated best backward lag, or 0.
int pitch_lag_backward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s);
// Returns the best forward lag that stays inside the frame, or 0.
int pitch_lag_forward(VectorPath path, const double buffer[frame_buffer_length], int lag, int s);
// Weights for a chosen segment of signed lag, with E0 the subframe's energy, e the
// segment's energy and r their correlation; rate: in, picks the largest weight.
// Neutral weights unless r^2 > 0.25*E0*e.
PitchPostfilterParams pitch_postfilter_gains(int lag, double E0, double r, double e, int rate);
// The better of the backward and forward segments (ties go forward), with its weights;
// the neutral record (0, 0.0, 1.0) when neither correlates positively. rate: in, the
// frame's rate.
PitchPostfilterParams pitch_postfilter_params(VectorPath path, const double buffer[frame_buffer_length], int lag, int s,
                                              int rate);
// out: out, subframe s of the 240-value excitation is overwritten; buffer: in, the
// clipped excitation buffer; params: in, from pitch_postfilter_params; s: in, 0..3.
void pitch_postfilter_apply(double out[frame_length], const double buffer[frame_buffer_length],
                            const PitchPostfilterParams& params, int s);

}  // namespace g7231
