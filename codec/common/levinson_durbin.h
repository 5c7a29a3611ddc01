// Levinson-Durbin recursion: autocorrelation to predictor coefficients.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231 {

// lpc: out, 10 coefficients in predictor form; r: in, autocorrelation of lags 1..10;
// r0: in, lag 0; k2_out: out, the negated second reflection coefficient (0.99 when
// the recursion stops early). Returns the final prediction error.
double levinson_durbin(double lpc[lpc_order], const double r[lpc_order], double r0, double* k2_out);

}  // namespace g7231
