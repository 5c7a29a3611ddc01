// Fixed-codebook contribution: MP-MLQ pulses with pulse train, ACELP pulses with sharpening.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"

namespace g7231 {

// tables: in, the sharpening tables; out: out, 60 values; sub: in; base_lag: in,
// olp_lag of the subframe's half; subframe: in, 0..3; rate: in, rate_63 (MP-MLQ
// pulses) or rate_53 (ACELP pulses).
void decode_fixed_excitation(const TableSet& tables, double out[subframe_length], SubframeParams sub, int base_lag,
                             int subframe, int rate);

// out: out, 60 values (may be in); in: in, 60 values; period: in.
// out[n] = in[n] + in[n - period] + in[n - 2 period] + ...
void pitch_train(double out[subframe_length], const double in[subframe_length], int period);

// Returns lag + the sharpening lag offset of gain_index in tables; gain_out: out, its
// sharpening gain.
int sharpening_lookup(const TableSet& tables, int lag, int gain_index, double& gain_out);

}  // namespace g7231
