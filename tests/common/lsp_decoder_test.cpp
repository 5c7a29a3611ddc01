#include "codec/common/lsp_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {
namespace {

constexpr double normal_factor = 0.375;
constexpr double erased_factor = 0.71875;

// A previous vector from which the prediction with the given factor (and zero codebook
// rows) lands on the targets, up to rounding.
void prev_predicting(double prev[lpc_order], const double target[lpc_order], double factor = normal_factor) {
  for (int i = 0; i < lpc_order; ++i) prev[i] = lsp_dc[i] + (target[i] - lsp_dc[i]) / factor;
}

TEST(LspDequantize, ZeroIndexFromTheMeanGivesTheMeanExactly) {
  double lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), lsp, lsp_dc, 0, 0);
  for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(lsp[i], lsp_dc[i]) << i;
}

TEST(LspDequantize, IndexSelectsBandRowsByBitField) {
  // Row 1 of every band: band 2 from bits 0..7, band 1 from bits 8..15, band 0 from 16..23.
  // Bits above 23 are ignored.
  const double expected_residual[lpc_order] = {-2.10938, -10.7188, -8.0625, -16.5156, -10.1719,
                                               0.59375,  4.69531,  4.0,     -4.23438, 2.60938};
  double lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), lsp, lsp_dc, 0x7010101, 0);
  for (int i = 0; i < lpc_order; ++i) EXPECT_DOUBLE_EQ(lsp[i], lsp_dc[i] + expected_residual[i]) << i;

  lsp_dequantize(compiled_table_set(), lsp, lsp_dc, 0x0000ff, 0);
  const double band2_row255[4] = {22.8359, 27.4766, 20.0547, 10.2969};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lsp[i], lsp_dc[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lsp[6 + i], lsp_dc[6 + i] + band2_row255[i]) << i;
}

TEST(LspDequantize, ErasedFrameIgnoresTheIndexAndLeansOnThePrevious) {
  double prev[lpc_order];
  for (int i = 0; i < lpc_order; ++i) prev[i] = lsp_dc[i] + 8.0;
  double a[lpc_order];
  double b[lpc_order];
  lsp_dequantize(compiled_table_set(), a, prev, 0, 1);
  lsp_dequantize(compiled_table_set(), b, prev, 0xabcdef, 1);
  for (int i = 0; i < lpc_order; ++i) {
    EXPECT_EQ(a[i], b[i]) << i;
    EXPECT_DOUBLE_EQ(a[i], lsp_dc[i] + erased_factor * 8.0) << i;
  }
}

TEST(LspDequantize, EndsAreClampedBeforeTheGapPass) {
  double prev[lpc_order];
  for (int i = 0; i < lpc_order; ++i) prev[i] = lsp_dc[i];
  prev[0] = lsp_dc[0] - 60.0;   // predicts about 1.96
  prev[9] = lsp_dc[9] + 120.0;  // predicts about 261.5
  double lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), lsp, prev, 0, 0);
  EXPECT_EQ(lsp[0], 3.0);
  EXPECT_EQ(lsp[9], 252.0);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(lsp[i], lsp_dc[i]) << i;
}

TEST(LspDequantize, CloseNeighboursMoveApartSymmetrically) {
  // Normal frames want a gap of 2.0, erased frames 4.0; a shortfall of 1.0 moves each line by 0.5.
  const struct {
    int erased;
    double factor, upper;
  } cases[] = {{0, normal_factor, 116.0}, {1, erased_factor, 118.0}};
  for (const auto& c : cases) {
    double target[lpc_order];
    for (int i = 0; i < lpc_order; ++i) target[i] = lsp_dc[i];
    target[4] = 115.0;
    target[5] = c.upper;
    double prev[lpc_order];
    prev_predicting(prev, target, c.factor);
    double lsp[lpc_order];
    lsp_dequantize(compiled_table_set(), lsp, prev, 0, c.erased);
    EXPECT_NEAR(lsp[4], 114.5, 1e-9) << c.erased;
    EXPECT_NEAR(lsp[5], c.upper + 0.5, 1e-9) << c.erased;
    for (int i : {0, 1, 2, 3, 6, 7, 8, 9}) EXPECT_NEAR(lsp[i], lsp_dc[i], 1e-9) << c.erased << " " << i;
  }
}

TEST(LspDequantize, AcceptsGapsWithinTheTolerance) {
  // Three lines one unit apart. Each pass halves and re-splits the shortfall of the first
  // pair: 0.75, 0.1875, 0.046875, then 0.01171875, which is within the tolerance 0.03125,
  // so the fourth pass is the last one and that gap stays short of 2.0.
  double target[lpc_order];
  for (int i = 0; i < lpc_order; ++i) target[i] = lsp_dc[i];
  target[4] = 120.0;
  target[5] = 121.0;
  target[6] = 122.0;
  double prev[lpc_order];
  prev_predicting(prev, target);
  double lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), lsp, prev, 0, 0);
  EXPECT_NEAR(lsp[5] - lsp[4], 2.0 - 0.01171875, 1e-9);
  EXPECT_NEAR(lsp[6] - lsp[5], 2.0, 1e-9);
  EXPECT_NEAR(lsp[4] + lsp[5] + lsp[6], 363.0, 1e-9);
}

TEST(LspDequantize, FallsBackToThePreviousVectorWhenStillUnstable) {
  double target[lpc_order];
  for (double& t : target) t = 100.0;
  double prev[lpc_order];
  prev_predicting(prev, target);
  double lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), lsp, prev, 0, 0);
  for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(lsp[i], prev[i]) << i;
}

TEST(LspToLpc, MeanVectorGivesKnownCoefficients) {
  const double expected[lpc_order] = {0.83, -0.51, 0.51, -0.46, 0.36, -0.39, 0.23, -0.27, 0.17, -0.13};
  double v[lpc_order];
  for (int i = 0; i < lpc_order; ++i) v[i] = lsp_dc[i];
  lsp_to_lpc(v);
  for (int i = 0; i < lpc_order; ++i) EXPECT_NEAR(v[i], expected[i], 0.005) << i;
}

TEST(LspToLpc, EvenlySpacedLinesGiveAFlatFilter) {
  double v[lpc_order];
  for (int k = 1; k <= lpc_order; ++k) v[k - 1] = 256.0 * k / 11.0;
  lsp_to_lpc(v);
  for (int i = 0; i < lpc_order; ++i) EXPECT_LT(std::fabs(v[i]), 0.0002) << i;
}

TEST(LspToLpc, LinesOutsideTheGridWrapAroundOnePeriod) {
  // A line below 0 or at the top of the table reads the table modulo its 512 entries. The
  // table is one period of an even function, so -0.5 and 511.5 interpolate between the same
  // two values as 0.5 and give exactly its result. Near the top of the int range the grid
  // position still counts modulo 512; past it, it stays at the largest int.
  const struct {
    double outside, inside;
  } cases[] = {{-5.25, 506.75}, {-512.0 + 40.25, 40.25}, {-0.5, 0.5},
               {511.5, 0.5},    {2147483646.5, 510.5},   {2147483648.5, 511.5}};
  for (const auto& c : cases) {
    double a[lpc_order];
    double b[lpc_order];
    for (int i = 0; i < lpc_order; ++i) a[i] = b[i] = lsp_dc[i];
    a[3] = c.outside;
    b[3] = c.inside;
    lsp_to_lpc(a);
    lsp_to_lpc(b);
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(a[i], b[i]) << c.outside << " coefficient " << i;
  }
}

TEST(LspToLpc, NonFiniteAndHugeLinesAreHandled) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300,
                             3e9,
                             -3e9};
  for (const double x : specials) {
    double v[lpc_order];
    for (int i = 0; i < lpc_order; ++i) v[i] = lsp_dc[i];
    v[0] = x;
    lsp_to_lpc(v);  // must neither crash nor read outside the table
  }
  SUCCEED();
}

TEST(LspInterpolate, WeightsRunFromPreviousToCurrent) {
  double a[lpc_order];
  double b[lpc_order];
  for (int i = 0; i < lpc_order; ++i) {
    a[i] = lsp_dc[i];
    b[i] = lsp_dc[i] + 3.0 + i;
  }
  double ab[subframe_count][lpc_order];
  double ba[subframe_count][lpc_order];
  lsp_interpolate(ab, b, a);
  lsp_interpolate(ba, a, b);

  double last[lpc_order];
  for (int i = 0; i < lpc_order; ++i) last[i] = b[i];
  lsp_to_lpc(last);
  for (int i = 0; i < lpc_order; ++i) {
    EXPECT_EQ(ab[3][i], last[i]) << i;   // the last subframe uses the current vector itself
    EXPECT_EQ(ab[0][i], ba[2][i]) << i;  // 0.75 a + 0.25 b either way round
    EXPECT_EQ(ab[1][i], ba[1][i]) << i;
    EXPECT_NE(ab[0][i], ab[2][i]) << i;
  }

  double same[subframe_count][lpc_order];
  lsp_interpolate(same, a, a);
  for (int s = 1; s < subframe_count; ++s) {
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(same[s][i], same[0][i]) << s << " " << i;
  }
}

}  // namespace
}  // namespace g7231
