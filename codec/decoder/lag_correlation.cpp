#include "codec/decoder/lag_correlation.h"

#include "codec/common/lanes.h"

namespace g7231 {

namespace {

constexpr int offset_groups = 2;  // two lane groups cover the seven lags and one more
constexpr int offset_count = offset_groups * lane_count;
static_assert(offset_count > lag_candidates);

// corr: out, corr[j] = sum over n < length of x[n] y[n + j], j = 0..7, each accumulated
// from 0.0 in ascending n, as dot_product forms it; one offset per lane. Unrolled by four,
// so that fewer instructions go to the loop itself.
template <class Lanes>
[[gnu::always_inline]] inline void correlate_offsets_body(double corr[offset_count], const double* x, const double* y,
                                                          int length) {
  Lanes sums[offset_groups] = {};
#pragma GCC unroll 4
  for (int n = 0; n < length; ++n) add_products<offset_groups>(sums, x[n], y + n, lane_count);
  for (int v = 0; v < offset_groups; ++v) store_lanes(corr + lane_count * v, sums[v]);
}

G7231_LANE_PATHS(correlate_offsets, (double corr[offset_count], const double* x, const double* y, int length),
                 (corr, x, y, length))

}  // namespace

void correlate_past_lags(VectorPath path, double r[lag_candidates], const double* x, int centre, int length) {
  // Offset j is lag centre + 3 - j; the eighth offset (centre - 4) lies inside what is read.
  double corr[offset_count];
  correlate_offsets(path, corr, x, x - (centre + lag_search_radius), length);
  for (int i = 0; i < lag_candidates; ++i) r[i] = corr[lag_candidates - 1 - i];
}

void correlate_future_lags(VectorPath path, double r[lag_candidates], const double* x, int centre, int length) {
  // Offset j is lag centre - 4 + j, so that no value past x + centre + 3 + length is read.
  double corr[offset_count];
  correlate_offsets(path, corr, x, x + centre - lag_search_radius - 1, length);
  for (int i = 0; i < lag_candidates; ++i) r[i] = corr[i + 1];
}

}  // namespace g7231
