// Correlations of a segment with its neighbours a few lags away, for the decoder's lag
// searches (pitch postfilter, concealment).
#pragma once

#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int lag_search_radius = 3;  // candidates centre-3 .. centre+3
inline constexpr int lag_candidates = 2 * lag_search_radius + 1;

// r: out, r[i] = dot_product(x, x - L, length) for L = centre - 3 + i, i = 0..6;
// x: in, length values, and the centre + 3 values before it; centre: in, at least 4.
void correlate_past_lags(VectorPath path, double r[lag_candidates], const double* x, int centre, int length);

// r: out, r[i] = dot_product(x, x + L, length) for L = centre - 3 + i, i = 0..6;
// x: in, length values, and the centre + 3 values after it; centre: in, at least 4.
void correlate_future_lags(VectorPath path, double r[lag_candidates], const double* x, int centre, int length);

}  // namespace g7231
