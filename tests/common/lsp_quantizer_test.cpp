// LSP quantisation: prediction residual, weighted codebook search, ties and degenerate spacing.
#include "codec/common/lsp_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "codec/common/lsp_decoder.h"
#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/lsp_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

constexpr double prediction_factor = 0.375;

const double* row_of(int band, int row) {
  return band == 0 ? lsp_cb_band0[row] : band == 1 ? lsp_cb_band1[row] : lsp_cb_band2[row];
}

int band_row(int index, int band) { return (index >> (8 * (2 - band))) & 0xff; }

double prediction(const double prev[lpc_order], int i) { return lsp_dc[i] + prediction_factor * (prev[i] - lsp_dc[i]); }

TEST(LspQuantize, MeanVectorFromTheMeanGivesIndexZero) {
  double lsp[lpc_order];
  std::copy(lsp_dc, lsp_dc + lpc_order, lsp);
  EXPECT_EQ(lsp_quantize(fastest_vector_path(), compiled_table_set(), lsp, lsp_dc), 0);
  for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(lsp[i], 0.0) << i;
}

// An input that is the prediction plus one codebook row per band selects those rows, and
// dequantising the index rebuilds the input.
TEST(LspQuantize, ResidualOnCodebookRowsSelectsThemAndDequantisesBack) {
  struct Case {
    int rows[3];
    double prev_offset;  // prev_lsp = lsp_dc + offset * (i + 1)
  };
  const Case cases[] = {{{1, 1, 255}, 0.0}, {{1, 1, 1}, 1.5}, {{0, 1, 255}, -0.8}};
  for (const Case& c : cases) {
    double prev[lpc_order];
    for (int i = 0; i < lpc_order; ++i) prev[i] = lsp_dc[i] + c.prev_offset * (i + 1);
    double input[lpc_order];
    for (int band = 0; band < 3; ++band) {
      const LspBand& layout = lsp_band_layout[band];
      for (int j = 0; j < layout.count; ++j) {
        const int i = layout.first + j;
        input[i] = prediction(prev, i) + row_of(band, c.rows[band])[j];
      }
    }
    double lsp[lpc_order];
    std::copy(input, input + lpc_order, lsp);
    const int index = lsp_quantize(fastest_vector_path(), compiled_table_set(), lsp, prev);
    for (int band = 0; band < 3; ++band) EXPECT_EQ(band_row(index, band), c.rows[band]) << "band " << band;

    double decoded[lpc_order];
    lsp_dequantize(compiled_table_set(), decoded, prev, index, 0);
    for (int i = 0; i < lpc_order; ++i) {
      EXPECT_NEAR(lsp[i], input[i] - prediction(prev, i), 1e-12) << "residual " << i;
      EXPECT_NEAR(decoded[i], input[i], 1e-12) << "decoded " << i;
    }
  }
}

// Against a direct search for the smallest weighted squared error, each weight the inverse
// of the spacing to the nearer neighbour.
TEST(LspQuantize, PicksTheRowsOfLeastWeightedError) {
  // Offsets from lsp_dc that keep the lines ascending.
  const double offsets[][lpc_order] = {
      {3.0, -4.0, 6.5, -2.0, 9.0, -7.5, 4.0, 12.0, -5.0, 8.0},
      {-6.0, -9.0, -1.0, 10.0, 2.0, 8.0, -12.0, -3.0, 7.0, -10.0},
      {1.0, 11.0, -4.5, -8.0, -13.0, 5.0, 18.0, 9.0, 14.0, 20.0},
  };
  double prev[lpc_order];
  for (int i = 0; i < lpc_order; ++i) prev[i] = lsp_dc[i] + 2.0 - 0.5 * i;
  for (const auto& offset : offsets) {
    double x[lpc_order];
    for (int i = 0; i < lpc_order; ++i) x[i] = lsp_dc[i] + offset[i];
    double w[lpc_order];
    for (int i = 0; i < lpc_order; ++i) {
      const double below = i > 0 ? x[i] - x[i - 1] : std::numeric_limits<double>::infinity();
      const double above = i < lpc_order - 1 ? x[i + 1] - x[i] : std::numeric_limits<double>::infinity();
      w[i] = 1.0 / std::min(below, above);
    }
    double lsp[lpc_order];
    std::copy(x, x + lpc_order, lsp);
    const int index = lsp_quantize(fastest_vector_path(), compiled_table_set(), lsp, prev);

    for (int band = 0; band < 3; ++band) {
      const LspBand& layout = lsp_band_layout[band];
      int best_row = -1;
      double best_error = std::numeric_limits<double>::infinity();
      for (int row = 0; row < 256; ++row) {
        double error = 0.0;
        for (int j = 0; j < layout.count; ++j) {
          const int i = layout.first + j;
          const double d = (x[i] - prediction(prev, i)) - row_of(band, row)[j];
          error += w[i] * d * d;
        }
        if (error < best_error) {
          best_error = error;
          best_row = row;
        }
      }
      EXPECT_EQ(band_row(index, band), best_row) << "band " << band << " offset " << offset[0];
    }
  }
}

TEST(LspVqSearch, TiesKeepTheLowerRow) {
  // No weight at all: every row of every band is worth exactly zero.
  const double residual[lpc_order] = {5.0, -3.0, 2.0, 7.0, -1.0, 4.0, -6.0, 3.0, 8.0, -2.0};
  const double no_weights[lpc_order] = {};
  for (VectorPath path : testing::supported_vector_paths()) {
    EXPECT_EQ(lsp_vq_search(path, compiled_table_set(), residual, no_weights), 0);
  }

  // Weight on LSP 0 alone: rows sharing the residual's value in column 0 tie on the best
  // value, and the first of them wins. Find a value that two rows other than row 0 share.
  int first_row = -1;
  for (int r = 1; r < 256 && first_row < 0; ++r) {
    for (int later = r + 1; later < 256; ++later) {
      if (lsp_cb_band0[later][0] == lsp_cb_band0[r][0] && lsp_cb_band0[r][0] != 0.0) {
        first_row = r;
        break;
      }
    }
  }
  ASSERT_GT(first_row, 0);
  double e[lpc_order] = {};
  e[0] = lsp_cb_band0[first_row][0];
  double w[lpc_order] = {};
  w[0] = 1.0;
  for (VectorPath path : testing::supported_vector_paths()) {
    EXPECT_EQ(lsp_vq_search(path, compiled_table_set(), e, w), first_row << 16);
  }
}

// The search as defined: one row after the other, the first of equal values kept.
int reference_vq_search(const double e[lpc_order], const double w[lpc_order]) {
  int index = 0;
  for (int band = 0; band < 3; ++band) {
    const LspBand& layout = lsp_band_layout[band];
    double best = -1.0;
    int best_row = 0;
    for (int row = 0; row < 256; ++row) {
      const double* q = row_of(band, row);
      double cross = 0.0;
      double energy = 0.0;
      for (int j = 0; j < layout.count; ++j) cross += (e[layout.first + j] * w[layout.first + j]) * q[j];
      for (int j = 0; j < layout.count; ++j) energy += (q[j] * w[layout.first + j]) * q[j];
      const double value = 2.0 * cross - energy;
      if (value > best) {
        best = value;
        best_row = row;
      }
    }
    index = (index << 8) | best_row;
  }
  return index;
}

// Random residuals and weights, residuals on codebook rows (so that rows of equal value
// compete), and weights that make values infinite or NaN.
TEST(LspVqSearch, EveryPathMatchesTheRowByRowSearch) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> offset(-8.0, 8.0);
  std::uniform_real_distribution<double> weight(0.05, 2.0);
  std::uniform_int_distribution<int> row(0, 255);
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (int trial = 0; trial < 300; ++trial) {
    double e[lpc_order];
    double w[lpc_order];
    for (int i = 0; i < lpc_order; ++i) {
      e[i] = offset(random);
      w[i] = weight(random);
    }
    if (trial % 3 == 1) {
      for (int band = 0; band < 3; ++band) {
        const LspBand& layout = lsp_band_layout[band];
        const double* q = row_of(band, row(random));
        for (int j = 0; j < layout.count; ++j) e[layout.first + j] = q[j];
      }
    }
    if (trial % 10 == 2) w[trial % lpc_order] = inf;
    if (trial % 10 == 5) w[trial % lpc_order] = std::numeric_limits<double>::quiet_NaN();
    if (trial % 10 == 8) w[trial % lpc_order] = 0.0;
    const int expected = reference_vq_search(e, w);
    for (VectorPath path : testing::supported_vector_paths()) {
      EXPECT_EQ(lsp_vq_search(path, compiled_table_set(), e, w), expected) << "trial " << trial;
    }
  }
}

// Each weight is the inverse of the spacing to the nearer neighbour; an interior line
// whose nearer spacing is zero or negative (never made by lpc_to_lsp) weighs 1, and a
// coinciding end pair divides by zero.
TEST(LspWeights, InverseOfTheNearerSpacingAndOneWithoutSpacing) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int moved;     // lsp[moved] = lsp[moved - 1] + shift
    double shift;  // 0 coincides, negative swaps
    double expected[lpc_order];
  };
  // Lines at 10, 20, ... 100, but for the moved one.
  const Case cases[] = {
      {"evenly spaced", 1, 10.0, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}},
      {"one nearer pair", 5, 4.0, {0.1, 0.1, 0.1, 0.1, 0.25, 0.25, 0.1, 0.1, 0.1, 0.1}},
      {"interior pair coincides", 5, 0.0, {0.1, 0.1, 0.1, 0.1, 1.0, 1.0, 0.1, 0.1, 0.1, 0.1}},
      {"interior pair swapped", 5, -3.0, {0.1, 0.1, 0.1, 0.1, 1.0, 1.0, 0.1, 0.1, 0.1, 0.1}},
      {"first pair coincides", 1, 0.0, {inf, 1.0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}},
      {"last pair coincides", 9, 0.0, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1.0, inf}},
  };
  for (const Case& c : cases) {
    double lsp[lpc_order];
    for (int i = 0; i < lpc_order; ++i) lsp[i] = 10.0 * (i + 1);
    lsp[c.moved] = lsp[c.moved - 1] + c.shift;
    double weights[lpc_order];
    lsp_weights(lsp, weights);
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(weights[i], c.expected[i]) << c.name << ", line " << i;
  }
}

}  // namespace
}  // namespace g7231
