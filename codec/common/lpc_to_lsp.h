// LPC-to-LSP conversion by a sign-change search on the cosine grid.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int lsp_poly_length = 6;

// path: in, the instruction set to run on (same result on every path);
// lsp: out, 10 LSPs on the 0..256 grid scale; lpc: in, 10 coefficients;
// prev_lsp: in, used when fewer than 10 roots are found.
void lpc_to_lsp(VectorPath path, double lsp[lpc_order], const double lpc[lpc_order], const double prev_lsp[lpc_order]);

// poly: in, 6 half-polynomial coefficients; i: in, grid point 0..255.
double lsp_poly_eval(const double poly[lsp_poly_length], int i);

}  // namespace g7231
