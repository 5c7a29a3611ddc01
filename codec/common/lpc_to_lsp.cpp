#include "codec/common/lpc_to_lsp.h"

#include <cmath>
#include <iterator>

#include "codec/common/basic_ops.h"
#include "codec/tables/analysis_tables.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

constexpr int cos_period = 512;
constexpr int cos_mask = cos_period - 1;
static_assert(std::size(cos_table) == cos_period, "the cosine table holds one full period");

constexpr int half_order = lpc_order / 2;
constexpr int last_grid_point = 255;  // the search covers the open band below pi

}  // namespace

double lsp_poly_eval(const double poly[lsp_poly_length], int i) {
  // Term k pairs coefficient 5-k with cos(k * pi * i / 256).
  double coeffs[lsp_poly_length];
  double cosines[lsp_poly_length];
  for (int k = 0; k < lsp_poly_length; ++k) {
    coeffs[k] = poly[lsp_poly_length - 1 - k];
    cosines[k] = cos_table[(k * i) & cos_mask];
  }
  return dot_product(coeffs, cosines, lsp_poly_length);
}

void lpc_to_lsp(double lsp[lpc_order], const double lpc[lpc_order], const double prev_lsp[lpc_order]) {
  double a[lpc_order];
  for (int i = 0; i < lpc_order; ++i) a[i] = lpc[i] * bw_expand[i];

  // Sum polynomial without its root at z = -1 and difference polynomial without its
  // root at z = +1; both are symmetric, so six coefficients describe each.
  double sum_poly[lsp_poly_length];
  double diff_poly[lsp_poly_length];
  sum_poly[0] = 1.0;
  diff_poly[0] = 1.0;
  for (int k = 0; k < half_order; ++k) {
    sum_poly[k + 1] = -sum_poly[k] - a[k] - a[lpc_order - 1 - k];
    diff_poly[k + 1] = diff_poly[k] - a[k] + a[lpc_order - 1 - k];
  }
  sum_poly[half_order] = sum_poly[half_order] * 0.5;
  diff_poly[half_order] = diff_poly[half_order] * 0.5;

  // The roots of the two polynomials interlace, so the search alternates between them.
  const double* polys[2] = {sum_poly, diff_poly};
  int current = 0;
  double roots[lpc_order];
  int found = 0;
  double prev = lsp_poly_eval(polys[current], 0);
  for (int i = 1; i <= last_grid_point && found < lpc_order; ++i) {
    double cur = lsp_poly_eval(polys[current], i);
    if (prev * cur < 0.0) {
      roots[found++] = (i - 1) + std::fabs(prev) / (std::fabs(prev) + std::fabs(cur));
      current ^= 1;
      cur = lsp_poly_eval(polys[current], i);
    }
    prev = cur;
  }

  const double* source = found == lpc_order ? roots : prev_lsp;
  for (int i = 0; i < lpc_order; ++i) lsp[i] = source[i];
}

}  // namespace g7231
