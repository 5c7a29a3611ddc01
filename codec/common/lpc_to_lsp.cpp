#include "codec/common/lpc_to_lsp.h"

#include <cmath>
#include <iterator>

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"
#include "codec/tables/analysis_tables.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

constexpr int cos_period = 512;
constexpr int cos_mask = cos_period - 1;
static_assert(std::size(cos_table) == cos_period, "the cosine table holds one full period");

constexpr int half_order = lpc_order / 2;
constexpr int last_grid_point = 255;  // the search covers the open band below pi

// The search takes grid points 2p + 1 and 2p + 2 together, both polynomials at each:
// lanes {S(2p+1), D(2p+1), S(2p+2), D(2p+2)}. Point 256 (of the last pair) is not used.
constexpr int grid_pairs = (last_grid_point + 1) / 2;
constexpr int poly_lanes = 2;                      // lanes per grid point
constexpr int cosine_terms = lsp_poly_length - 1;  // terms 1..5; term 0 pairs with cos 0 everywhere

// cos(k pi i / 256) for terms k = 1..5 at the grid points of each pair, one per lane.
struct GridCosines {
  double lanes[grid_pairs][cosine_terms][lane_count];
};

constexpr GridCosines make_grid_cosines() {
  GridCosines table{};
  for (int p = 0; p < grid_pairs; ++p) {
    for (int k = 1; k <= cosine_terms; ++k) {
      for (int q = 0; q < lane_count; ++q) {
        const int i = 2 * p + 1 + q / poly_lanes;
        table.lanes[p][k - 1][q] = cos_table[(k * i) & cos_mask];
      }
    }
  }
  return table;
}

constexpr GridCosines grid_cosines = make_grid_cosines();

// roots: out, the roots found, ascending; found: out, their number (10 when the search
// succeeds); sum_poly, diff_poly: in, the two half-polynomials. Both are evaluated at
// two grid points per step, each lane in the order of lsp_poly_eval.
[[gnu::always_inline]] inline void find_roots_body(double roots[lpc_order], int& found,
                                                   const double sum_poly[lsp_poly_length],
                                                   const double diff_poly[lsp_poly_length]) {
  const double* polys[poly_lanes] = {sum_poly, diff_poly};
  Lanes coeffs[cosine_terms];
  for (int k = 1; k <= cosine_terms; ++k) {
    for (int q = 0; q < lane_count; ++q) coeffs[k - 1][q] = polys[q % poly_lanes][lsp_poly_length - 1 - k];
  }
  Lanes first;
  for (int q = 0; q < lane_count; ++q) first[q] = 0.0 + polys[q % poly_lanes][lsp_poly_length - 1] * cos_table[0];

  // The roots of the two polynomials interlace, so the search alternates between them.
  int current = 0;
  found = 0;
  double prev = lsp_poly_eval(sum_poly, 0);
  for (int p = 0; p < grid_pairs && found < lpc_order; ++p) {
    Lanes value = first;
    for (int k = 0; k < cosine_terms; ++k) {
      Lanes cosines;
      load_lanes(cosines, grid_cosines.lanes[p][k]);
      value += coeffs[k] * cosines;
    }
    for (int half = 0; half < 2; ++half) {
      const int i = 2 * p + 1 + half;
      if (i > last_grid_point || found == lpc_order) break;
      double cur = value[poly_lanes * half + current];
      if (prev * cur < 0.0) {
        roots[found++] = (i - 1) + std::fabs(prev) / (std::fabs(prev) + std::fabs(cur));
        current ^= 1;
        cur = value[poly_lanes * half + current];
      }
      prev = cur;
    }
  }
}

G7231_VECTOR_PATHS(find_roots,
                   (double roots[lpc_order], int& found, const double sum_poly[lsp_poly_length],
                    const double diff_poly[lsp_poly_length]),
                   (roots, found, sum_poly, diff_poly))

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

void lpc_to_lsp(VectorPath path, double lsp[lpc_order], const double lpc[lpc_order], const double prev_lsp[lpc_order]) {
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

  double roots[lpc_order];
  int found = 0;
  find_roots(path, roots, found, sum_poly, diff_poly);

  const double* source = found == lpc_order ? roots : prev_lsp;
  for (int i = 0; i < lpc_order; ++i) lsp[i] = source[i];
}

}  // namespace g7231
