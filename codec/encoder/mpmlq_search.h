// Multipulse maximum-likelihood quantisation search (6.3 kbit/s).
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int mpmlq_max_pulses = 6;
inline constexpr double mpmlq_no_candidate = -99999999.9;
// Pulse-train periods below this are searched with the pulse train; 60 gives the plain search.
inline constexpr int mpmlq_train_lag_limit = 58;

struct MpmlqCandidate {
  double criterion;  // 2 (t.y) - (y.y)
  int grid;
  int fcb_gain_index;
  int train_flag;
  int positions[mpmlq_max_pulses];  // in the order chosen
  double amplitudes[mpmlq_max_pulses];
};

// path: in, the instruction set to run on; best: in/out; target, h: in, 60 values;
// N: in, pulse count; lag: in, pulse-train period when below 58 (60 for the plain search).
// On a fresh record (criterion still mpmlq_no_candidate) the plain search's first candidate
// is kept as a fallback even if it does not beat that criterion, so best always holds N
// valid pulses; run the plain search first.
void mpmlq_search(VectorPath path, MpmlqCandidate& best, const double target[subframe_length],
                  const double h[subframe_length], int N, int lag);

// Lags the pulse choice reads: positions of one grid lie an even distance apart.
inline constexpr int mpmlq_even_lags = subframe_length / 2;

// path: in, the instruction set to run on; hw: in, 60 values; r_even: out, 30 values,
// r_even[k] = dot_product(hw + 2 k, hw, 60 - 2 k), the autocorrelation at the even lags.
void even_lag_autocorrelation(VectorPath path, const double hw[subframe_length], double r_even[mpmlq_even_lags]);

// excitation: in, 60 values with the pulses; sub: out, the fixed-codebook fields; best: in; N: in.
void mpmlq_pack(const double excitation[subframe_length], SubframeParams& sub, const MpmlqCandidate& best, int N);

}  // namespace g7231
