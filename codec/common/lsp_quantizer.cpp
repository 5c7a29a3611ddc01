#include "codec/common/lsp_quantizer.h"

#include <limits>

#include "codec/common/basic_ops.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

// The end weights divide by the end spacings as they are. lpc_to_lsp always delivers
// ascending lines, but for any other input a zero spacing gives an infinite weight (defined
// in IEEE arithmetic) and the band's values become NaN or infinite; the search still only
// ever picks a row 0..255, so the index stays valid.
static_assert(std::numeric_limits<double>::is_iec559, "division by zero must yield infinity");

constexpr double prediction_factor = 0.375;
constexpr int band_count = lsp_band_count;
constexpr int band_index_bits = 8;
constexpr int max_band_size = 4;

}  // namespace

int lsp_vq_search(const TableSet& tables, const double residual[lpc_order], const double weights[lpc_order]) {
  int index = 0;
  for (int band = 0; band < band_count; ++band) {
    const int first = lsp_band_layout[band].first;
    const int size = lsp_band_layout[band].count;

    double weighted_residual[max_band_size];
    for (int j = 0; j < size; ++j) weighted_residual[j] = residual[first + j] * weights[first + j];

    double best = -1.0;
    int best_row = 0;
    for (int row = 0; row < lsp_band_rows; ++row) {
      const double* q = lsp_band_row(tables, band, row);
      double weighted_row[max_band_size];
      for (int j = 0; j < size; ++j) weighted_row[j] = q[j] * weights[first + j];
      // Maximising 2 e.W.q - q.W.q minimises the weighted squared error (e - q).W.(e - q).
      const double value = 2.0 * dot_product(weighted_residual, q, size) - dot_product(weighted_row, q, size);
      if (value > best) {
        best = value;
        best_row = row;
      }
    }
    index = (index << band_index_bits) | best_row;
  }
  return index;
}

void lsp_weights(const double lsp[lpc_order], double weights[lpc_order]) {
  weights[0] = 1.0 / (lsp[1] - lsp[0]);
  weights[lpc_order - 1] = 1.0 / (lsp[lpc_order - 1] - lsp[lpc_order - 2]);
  for (int i = 1; i < lpc_order - 1; ++i) {
    const double below = lsp[i] - lsp[i - 1];
    const double above = lsp[i + 1] - lsp[i];
    const double spacing = below < above ? below : above;
    weights[i] = spacing > 0.0 ? 1.0 / spacing : 1.0;
  }
}

int lsp_quantize(const TableSet& tables, double lsp[lpc_order], const double prev_lsp[lpc_order]) {
  double weights[lpc_order];
  lsp_weights(lsp, weights);
  for (int i = 0; i < lpc_order; ++i) {
    lsp[i] = (lsp[i] - lsp_dc[i]) - prediction_factor * (prev_lsp[i] - lsp_dc[i]);
  }
  return lsp_vq_search(tables, lsp, weights);
}

}  // namespace g7231
