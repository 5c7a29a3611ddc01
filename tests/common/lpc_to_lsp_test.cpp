// LPC-to-LSP conversion: flat spectrum, round trip through lsp_to_lpc, the sign-change rule
// and the fallback to the previous vector.
#include "codec/common/lpc_to_lsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "codec/common/lsp_decoder.h"
#include "codec/tables/analysis_tables.h"
#include "codec/tables/lsp_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// A recognisable previous vector, so that a fallback to it cannot pass unnoticed.
constexpr double marker_lsp[lpc_order] = {11.0, 22.0, 33.0, 44.0, 55.0, 66.0, 77.0, 88.0, 99.0, 111.0};

double max_distance(const double a[lpc_order], const double b[lpc_order]) {
  double d = 0.0;
  for (int i = 0; i < lpc_order; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

bool equals_marker(const double lsp[lpc_order]) { return std::equal(lsp, lsp + lpc_order, marker_lsp); }

TEST(LspPolyEval, IsTheCosineSeriesOnTheGrid) {
  // Coefficient 5-k pairs with cos(k pi i / 256); k i runs past one table period.
  for (int k = 0; k < lsp_poly_length; ++k) {
    double unit[lsp_poly_length] = {};
    unit[lsp_poly_length - 1 - k] = 1.0;
    for (int i : {0, 1, 77, 128, 200, 255}) {
      EXPECT_NEAR(lsp_poly_eval(unit, i), std::cos(std::numbers::pi * k * i / 256.0), 1e-4) << k << " " << i;
    }
  }
  const double poly[lsp_poly_length] = {1.0, -2.0, 0.5, 3.0, -1.5, 0.25};
  EXPECT_NEAR(
      lsp_poly_eval(poly, 211),
      0.25 - 1.5 * std::cos(std::numbers::pi * 211 / 256.0) + 3.0 * std::cos(std::numbers::pi * 2 * 211 / 256.0) +
          0.5 * std::cos(std::numbers::pi * 3 * 211 / 256.0) - 2.0 * std::cos(std::numbers::pi * 4 * 211 / 256.0) +
          1.0 * std::cos(std::numbers::pi * 5 * 211 / 256.0),
      1e-3);
}

TEST(LpcToLsp, FlatSpectrumGivesEvenlySpacedLines) {
  const double lpc[lpc_order] = {};
  double lsp[lpc_order];
  lpc_to_lsp(fastest_vector_path(), lsp, lpc, marker_lsp);
  for (int k = 1; k <= lpc_order; ++k) EXPECT_NEAR(lsp[k - 1], 256.0 * k / 11.0, 0.01) << k;
}

TEST(LpcToLsp, RoundTripFromTheMeanVector) {
  double lpc[lpc_order];
  std::copy(lsp_dc, lsp_dc + lpc_order, lpc);
  lsp_to_lpc(lpc);

  double lsp[lpc_order];
  lpc_to_lsp(fastest_vector_path(), lsp, lpc, marker_lsp);
  EXPECT_LT(max_distance(lsp, lsp_dc), 0.3);
  EXPECT_GT(max_distance(lsp, lsp_dc), 0.02) << "the bandwidth expansion moves the lines";

  // Pre-dividing by the expansion factors undoes the expansion up to rounding.
  double unexpanded[lpc_order];
  for (int i = 0; i < lpc_order; ++i) unexpanded[i] = lpc[i] / bw_expand[i];
  lpc_to_lsp(fastest_vector_path(), lsp, unexpanded, marker_lsp);
  EXPECT_LT(max_distance(lsp, lsp_dc), 0.02);
}

// After expansion a[4] = a[5] = -0.5 exactly: the sum polynomial becomes
// 1, -1, 1, -1, 1, 0, which crosses zero exactly at grid point 128 (every cosine
// there is 0 or +-1), while the difference polynomial stays that of a flat spectrum.
// The roots interlace, so ten sign changes would exist if a zero counted as one.
TEST(LpcToLsp, ExactZeroAtAGridPointIsNoSignChange) {
  double lpc[lpc_order] = {};
  lpc[4] = -0.5 / bw_expand[4];
  ASSERT_EQ(lpc[4] * bw_expand[4], -0.5);
  const double target = -1.0 - lpc[4] * bw_expand[4];
  lpc[5] = target / bw_expand[5];
  for (int step = 0; step < 16 && lpc[5] * bw_expand[5] != target; ++step) {
    lpc[5] = std::nextafter(lpc[5], lpc[5] * bw_expand[5] < target ? 0.0 : -1.0);
  }
  ASSERT_EQ(lpc[5] * bw_expand[5], target);

  double lsp[lpc_order];
  lpc_to_lsp(fastest_vector_path(), lsp, lpc, marker_lsp);
  EXPECT_TRUE(equals_marker(lsp)) << "the root at 128 must be missed";

  // Off the grid point the same filter has all ten roots, one of them next to 128.
  for (double nudge : {1e-6, -1e-6}) {
    double moved[lpc_order];
    std::copy(lpc, lpc + lpc_order, moved);
    moved[5] += nudge;
    lpc_to_lsp(fastest_vector_path(), lsp, moved, marker_lsp);
    ASSERT_FALSE(equals_marker(lsp)) << nudge;
    EXPECT_NEAR(lsp[4], 128.0, 0.01) << nudge;
    for (int i = 1; i < lpc_order; ++i) EXPECT_GT(lsp[i], lsp[i - 1]) << nudge << " " << i;
  }
}

TEST(LpcToLsp, FewerThanTenRootsKeepThePreviousVector) {
  // Filters with zeros outside the unit circle: their sum and difference polynomials have
  // roots off it, so fewer than ten sign changes lie on the grid.
  struct Case {
    const char* name;
    double lpc[lpc_order];
  };
  const Case cases[] = {
      {"strong first coefficient", {2.5}},
      {"zeros at 0.5 and 3", {3.5, -1.5}},
      {"huge", {1e6, -1e6, 1e6, -1e6, 1e6, -1e6, 1e6, -1e6, 1e6, -1e6}},
  };
  for (const Case& c : cases) {
    double lsp[lpc_order];
    lpc_to_lsp(fastest_vector_path(), lsp, c.lpc, marker_lsp);
    EXPECT_TRUE(equals_marker(lsp)) << c.name;
  }
}

// The conversion as defined: one grid point after the other, each value a plain
// ascending cosine series.
void reference_lpc_to_lsp(double lsp[lpc_order], const double lpc[lpc_order], const double prev[lpc_order]) {
  double a[lpc_order];
  for (int i = 0; i < lpc_order; ++i) a[i] = lpc[i] * bw_expand[i];
  double polys[2][6] = {{1.0}, {1.0}};
  for (int k = 0; k < 5; ++k) {
    polys[0][k + 1] = -polys[0][k] - a[k] - a[9 - k];
    polys[1][k + 1] = polys[1][k] - a[k] + a[9 - k];
  }
  polys[0][5] = polys[0][5] * 0.5;
  polys[1][5] = polys[1][5] * 0.5;
  auto value = [&](int poly, int i) {
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) sum += polys[poly][5 - k] * cos_table[(k * i) % 512];
    return sum;
  };
  int current = 0;
  int found = 0;
  double roots[lpc_order];
  double prev_value = value(0, 0);
  for (int i = 1; i <= 255 && found < lpc_order; ++i) {
    double cur = value(current, i);
    if (prev_value * cur < 0.0) {
      roots[found++] = (i - 1) + std::fabs(prev_value) / (std::fabs(prev_value) + std::fabs(cur));
      current ^= 1;
      cur = value(current, i);
    }
    prev_value = cur;
  }
  std::copy(found == lpc_order ? roots : prev, (found == lpc_order ? roots : prev) + lpc_order, lsp);
}

// Filters from random ascending line sets (some crowded towards the top of the band, so
// that the last root falls on an odd or an even grid point), and random coefficient sets
// that mostly fail, on every path against the definition.
TEST(LpcToLsp, EveryPathMatchesThePointByPointSearch) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> position(3.0, 253.0);
  std::uniform_real_distribution<double> coefficient(-1.5, 1.5);
  for (int trial = 0; trial < 200; ++trial) {
    double lpc[lpc_order];
    if (trial % 4 == 3) {
      for (double& c : lpc) c = coefficient(random);
    } else {
      for (double& line : lpc) line = position(random);
      std::sort(lpc, lpc + lpc_order);
      lsp_to_lpc(lpc);
    }
    double expected[lpc_order];
    reference_lpc_to_lsp(expected, lpc, marker_lsp);
    for (VectorPath path : testing::supported_vector_paths()) {
      double lsp[lpc_order];
      lpc_to_lsp(path, lsp, lpc, marker_lsp);
      for (int i = 0; i < lpc_order; ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>(lsp[i]), std::bit_cast<uint64_t>(expected[i])) << trial << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace g7231
