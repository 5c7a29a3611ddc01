#include "codec/common/lsp_quantizer.h"

#include <limits>

#include "codec/common/lanes.h"
#include "codec/common/lsp_decoder.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

// The end weights divide by the end spacings as they are. lpc_to_lsp always delivers
// ascending lines, but for any other input a zero spacing gives an infinite weight (defined
// in IEEE arithmetic) and the band's values become NaN or infinite; the search still only
// ever picks a row 0..255, so the index stays valid.
static_assert(std::numeric_limits<double>::is_iec559, "division by zero must yield infinity");

constexpr int max_band_size = 4;
static_assert(lsp_band_layout[0].count == max_band_size - 1 && lsp_band_layout[1].count == max_band_size - 1 &&
                  lsp_band_layout[2].count == max_band_size,
              "the bands hold 3, 3 and 4 lines");

// best_row: out, the row of the band (256 rows of size values) with the largest value
// 2 e.W.q - q.W.q, the lowest row on equal values, row 0 if none exceeds -1.0; columns:
// in, the band's lines as TableSet's lsp_band_columns holds them (size lines of 256 rows,
// 32-byte aligned); residual, weights: in, the band's size values of e and of the
// diagonal of W. Four rows side by side: lane q scans rows q, q + 4, ... keeping its own
// best, and the lanes' bests are merged at the end under the same order.
template <int size, class Lanes>
[[gnu::always_inline]] inline void scan_band(int& best_row, const double* columns, const double* residual,
                                             const double* weights) {
  Lanes weight[size];
  Lanes weighted_residual[size];
  for (int j = 0; j < size; ++j) {
    broadcast_lanes(weight[j], weights[j]);
    broadcast_lanes(weighted_residual[j], residual[j] * weights[j]);
  }
  Lanes step;
  broadcast_lanes(step, static_cast<double>(lane_count));

  Lanes best;
  broadcast_lanes(best, -1.0);
  Lanes best_rows = {};
  Lanes rows;
  lane_numbers(rows);
  for (int row = 0; row < lsp_band_rows; row += lane_count, rows += step) {
    Lanes cross = {};
    Lanes energy = {};
    for (int j = 0; j < size; ++j) {
      Lanes column;
      load_aligned_lanes(column, columns + lsp_band_rows * j + row);
      const Lanes weighted_column = column * weight[j];
      cross += weighted_residual[j] * column;
      energy += weighted_column * column;
    }
    // Maximising 2 e.W.q - q.W.q minimises the weighted squared error (e - q).W.(e - q);
    // cross + cross is 2 e.W.q exactly.
    const Lanes value = (cross + cross) - energy;
    take_lanes(best_rows, value > best, rows);
    keep_larger(best, value);
  }

  double merged = best[0];
  best_row = static_cast<int>(best_rows[0]);
  for (int q = 1; q < lane_count; ++q) {
    const int lane_row = static_cast<int>(best_rows[q]);
    if (best[q] > merged || (best[q] == merged && lane_row < best_row)) {
      merged = best[q];
      best_row = lane_row;
    }
  }
}

template <class Lanes>
[[gnu::always_inline]] inline void search_band_body(int& best_row, const double* columns, int size,
                                                    const double* residual, const double* weights) {
  if (size == max_band_size) {
    scan_band<max_band_size, Lanes>(best_row, columns, residual, weights);
  } else {
    scan_band<max_band_size - 1, Lanes>(best_row, columns, residual, weights);
  }
}

G7231_LANE_PATHS(search_band,
                 (int& best_row, const double* columns, int size, const double* residual, const double* weights),
                 (best_row, columns, size, residual, weights))

}  // namespace

int lsp_vq_search(VectorPath path, const TableSet& tables, const double residual[lpc_order],
                  const double weights[lpc_order]) {
  int index = 0;
  for (int band = 0; band < lsp_band_count; ++band) {
    const int first = lsp_band_layout[band].first;
    int best_row = 0;
    search_band(path, best_row, tables.lsp_band_columns[first], lsp_band_layout[band].count, residual + first,
                weights + first);
    index = (index << lsp_band_index_bits) | best_row;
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

int lsp_quantize(VectorPath path, const TableSet& tables, double lsp[lpc_order], const double prev_lsp[lpc_order]) {
  double weights[lpc_order];
  lsp_weights(lsp, weights);
  for (int i = 0; i < lpc_order; ++i) {
    lsp[i] = (lsp[i] - lsp_dc[i]) - lsp_prediction_factor * (prev_lsp[i] - lsp_dc[i]);
  }
  return lsp_vq_search(path, tables, lsp, weights);
}

}  // namespace g7231
