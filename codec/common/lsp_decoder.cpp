#include "codec/common/lsp_decoder.h"

#include <cmath>
#include <iterator>

#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

// Minimum LSP gap: normal frames, and erased frames, which lean
// harder on the previous vector and keep the lines further apart.
constexpr double min_gap = 2.0;
constexpr double erased_min_gap = 4.0;
constexpr double gap_tolerance = 0.03125;
constexpr double lowest_lsp = 3.0;
constexpr double highest_lsp = 252.0;
constexpr int stability_passes = 10;

constexpr int cos_period = 512;
constexpr int cos_mask = cos_period - 1;
static_assert(std::size(cos_table) == cos_period, "the cosine table holds one full period");

// Row `row` of band `band`'s codebook, copied into the band's positions of lsp.
void copy_band_row(const TableSet& tables, double lsp[lpc_order], int band, int row) {
  const double* values = lsp_band_row(tables, band, row);
  const LspBand& layout = lsp_band_layout[band];
  for (int i = 0; i < layout.count; ++i) lsp[layout.first + i] = values[i];
}

constexpr double int_lowest = -2147483648.0;
constexpr double int_highest = 2147483647.0;

// Cosine table index of an integral grid position, taken modulo one period. Values outside
// the int range (including NaN) are clamped first so that the conversion is always defined.
int cos_index(double whole) {
  const double clamped = whole >= int_lowest ? (whole <= int_highest ? whole : int_highest) : int_lowest;
  return static_cast<int>(clamped) & cos_mask;
}

// One symmetric polynomial from five p values (the product of the factors 1 + 2p z^-1 + z^-2),
// its first six coefficients held at one sixteenth of their value.
void product_polynomial(double c[6], double p0, double p1, double q0, double q1, double q2) {
  constexpr double leading_scale[3] = {1.0, 0.5, 0.25};
  const double q[3] = {q0, q1, q2};
  c[0] = 0.5;
  c[1] = p0 + p1;
  c[2] = 2.0 * p0 * p1 + 1.0;
  for (int m = 0; m < 3; ++m) {
    c[m + 3] = c[m + 2] * q[m] + c[m + 1];
    for (int j = m + 2; j >= 2; --j) c[j] = (c[j - 2] + c[j]) * 0.5 + c[j - 1] * q[m];
    c[0] = c[0] * 0.5;
    c[1] = (c[1] + leading_scale[m] * q[m]) * 0.5;
  }
}

}  // namespace

void lsp_dequantize(const TableSet& tables, double lsp[lpc_order], const double prev_lsp[lpc_order], int lsp_index,
                    int erased) {
  const double gap = erased != 0 ? erased_min_gap : min_gap;
  const double factor = erased != 0 ? lsp_erased_prediction_factor : lsp_prediction_factor;
  const auto index = erased != 0 ? 0u : static_cast<unsigned>(lsp_index);

  for (int band = lsp_band_count - 1; band >= 0; --band) copy_band_row(tables, lsp, band, lsp_index_row(index, band));
  for (int i = 0; i < lpc_order; ++i) {
    lsp[i] = (factor * (prev_lsp[i] - lsp_dc[i]) + lsp_dc[i]) + lsp[i];
  }

  for (int pass = 0; pass < stability_passes; ++pass) {
    if (lsp[0] < lowest_lsp) lsp[0] = lowest_lsp;
    if (lsp[lpc_order - 1] > highest_lsp) lsp[lpc_order - 1] = highest_lsp;
    for (int j = 1; j < lpc_order; ++j) {
      const double shortfall = lsp[j - 1] + gap - lsp[j];
      if (shortfall > 0.0) {
        lsp[j - 1] = lsp[j - 1] - shortfall / 2.0;
        lsp[j] = lsp[j] + shortfall / 2.0;
      }
    }
    bool stable = true;
    for (int j = 1; j < lpc_order; ++j) {
      if (lsp[j] - lsp[j - 1] < gap - gap_tolerance) stable = false;
    }
    if (stable) return;
  }
  for (int i = 0; i < lpc_order; ++i) lsp[i] = prev_lsp[i];
}

void lsp_interpolate(double lpc[subframe_count][lpc_order], const double cur_lsp[lpc_order],
                     const double prev_lsp[lpc_order]) {
  constexpr double weights[subframe_count] = {0.25, 0.5, 0.75, 1.0};
  for (int s = 0; s < subframe_count; ++s) {
    const double w = weights[s];
    for (int i = 0; i < lpc_order; ++i) lpc[s][i] = (1.0 - w) * prev_lsp[i] + w * cur_lsp[i];
    lsp_to_lpc(lpc[s]);
  }
}

void lsp_to_lpc(double v[lpc_order]) {
  for (int i = 0; i < lpc_order; ++i) {
    // For positive values in the int range, which is every line of a decoded vector,
    // truncating is flooring, in two instructions.
    double whole;
    int k;
    if (v[i] > 0.0 && v[i] < int_highest) {
      const int truncated = static_cast<int>(v[i]);
      whole = truncated;
      k = truncated & cos_mask;
    } else {
      whole = std::floor(v[i]);
      k = cos_index(whole);
    }
    const double fraction = v[i] - whole;
    const int k_next = (k + 1) & cos_mask;
    v[i] = -(cos_table[k] + (cos_table[k_next] - cos_table[k]) * fraction);
  }

  double f[6];
  double g[6];
  product_polynomial(f, v[0], v[2], v[4], v[6], v[8]);
  product_polynomial(g, v[1], v[3], v[5], v[7], v[9]);

  for (int k = 0; k < 5; ++k) {
    v[k] = 8.0 * (g[k] - g[k + 1] - f[k] - f[k + 1]);
    v[lpc_order - 1 - k] = 8.0 * (g[k + 1] - g[k] - f[k] - f[k + 1]);
  }
}

}  // namespace g7231
