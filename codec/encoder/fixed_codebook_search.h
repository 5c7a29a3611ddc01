// Fixed-codebook search of one subframe at the current rate.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// path: in, the instruction set to run on; tables: in, the sharpening tables; target:
// in the fixed-codebook target, out the subframe's fixed excitation (60 values); h: in,
// impulse response (the 5.3 kbit/s branch sharpens it in place); params: in/out, reads
// olp_lag and sub[s] lag fields, writes the fixed-codebook fields of sub[s]; s: in, 0..3;
// rate: in, rate_63 (MP-MLQ) or rate_53 (ACELP); acelp_budget: in/out, spent by the ACELP search.
void fixed_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                           double h[subframe_length], FrameParams& params, int s, int rate, int& acelp_budget);

}  // namespace g7231
