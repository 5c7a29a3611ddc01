// Correlations with the seven neighbouring lags: every path gives dot_product's bits.
#include "codec/decoder/lag_correlation.h"

#include <gtest/gtest.h>

#include <random>

#include "codec/common/basic_ops.h"
#include "codec/common/dimensions.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

TEST(LagCorrelation, EveryPathGivesTheDotProductOfEachLag) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> sample(-20000.0, 20000.0);
  double buffer[frame_buffer_length + history_length];
  for (double& v : buffer) v = sample(rng);
  // Past correlations read x[n - L], so x needs samples in front of it as well as behind.
  double* x = buffer + history_length;
  for (const int length : {subframe_length, 2 * subframe_length}) {
    // Centre 18 tries lags 15 to 21, all shorter than the segment, so the two segments overlap;
    // centre 61 tries 58 to 64, on both sides of the subframe length of 60.
    for (const int centre : {18, 61, max_pitch_lag}) {
      for (VectorPath path : testing::supported_vector_paths()) {
        double past[lag_candidates];
        double future[lag_candidates];
        correlate_past_lags(path, past, x, centre, length);
        correlate_future_lags(path, future, x, centre, length);
        for (int i = 0; i < lag_candidates; ++i) {
          // Results are ordered from the shortest lag to the longest: for centre 18, entry 0 is
          // lag 15 and entry 6 is lag 21.
          const int L = centre - lag_search_radius + i;
          EXPECT_EQ(past[i], dot_product(x, x - L, length)) << "centre " << centre << " lag " << L;
          EXPECT_EQ(future[i], dot_product(x, x + L, length)) << "centre " << centre << " lag " << L;
        }
      }
    }
  }
}

}  // namespace
}  // namespace g7231
