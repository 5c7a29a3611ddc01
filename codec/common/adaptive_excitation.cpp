#include "codec/common/adaptive_excitation.h"

#include "codec/common/checks.h"
#include "codec/common/lanes.h"

namespace g7231 {

namespace {

// Residual entries before the subframe's first sample at the lag: delays lag + 2 and lag + 1.
constexpr int residual_lead = 2;

// out: out, 60 values; residual: in, 64 values; taps: in, 5 values.
// out[n] = dot_product(&residual[n], taps, 5): each sum from 0.0 in tap order, four
// outputs side by side.
[[gnu::always_inline]] inline void apply_pitch_taps_body(double out[subframe_length],
                                                         const double residual[pitch_residual_length],
                                                         const double taps[pitch_taps]) {
  Lanes g[pitch_taps];
  for (int i = 0; i < pitch_taps; ++i) broadcast_lanes(g[i], taps[i]);
  for (int n = 0; n < subframe_length; n += lane_count) {
    Lanes sum = {};
    for (int i = 0; i < pitch_taps; ++i) {
      Lanes r;
      load_lanes(r, residual + n + i);
      sum += r * g[i];
    }
    store_lanes(out + n, sum);
  }
}

G7231_VECTOR_PATHS(apply_pitch_taps,
                   (double out[subframe_length], const double residual[pitch_residual_length],
                    const double taps[pitch_taps]),
                   (out, residual, taps))

}  // namespace

void build_pitch_residual(double out[pitch_residual_length], const double* history, int lag) {
  const double* delayed = history + history_length - lag;
  out[0] = delayed[-2];
  out[1] = delayed[-1];
  constexpr int span = pitch_residual_length - residual_lead;
  const int copied = lag < span ? lag : span;
  for (int i = 0; i < copied; ++i) out[residual_lead + i] = delayed[i];
  // Past the last stored sample the window repeats with period lag.
  for (int i = copied; i < span; ++i) out[residual_lead + i] = out[residual_lead + i - lag];
}

void decode_adaptive_excitation(VectorPath path, const TableSet& tables, double out[subframe_length],
                                const double* history, int base_lag, int lag_offset, int gain_index, int rate) {
  G7231_ASSERT(base_lag + lag_offset - 1 >= min_pitch_lag - 1 && base_lag + lag_offset - 1 <= history_length);
  G7231_ASSERT(gain_index >= 0 && gain_index < pitch_gain_rows(base_lag, rate));
  double residual[pitch_residual_length];
  build_pitch_residual(residual, history, base_lag + lag_offset - 1);
  apply_pitch_taps(path, out, residual, select_pitch_gain_codebook(tables, base_lag, rate).rows[gain_index]);
}

}  // namespace g7231
