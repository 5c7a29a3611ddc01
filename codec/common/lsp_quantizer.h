// Predictive split vector quantisation of the LSP vector into a 24-bit index.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

// path: in, the instruction set to run on (same result on every path); tables: in,
// the LSP band codebooks; lsp: in the unquantised vector, out its prediction
// residual; prev_lsp: in. Returns the 24-bit index (band 0 in bits 16..23, band 1
// in 8..15, band 2 in 0..7).
int lsp_quantize(VectorPath path, const TableSet& tables, double lsp[lpc_order], const double prev_lsp[lpc_order]);

// lsp: in, 10 ascending values; weights: out, the inverse of each line's spacing to
// its nearer neighbour (1.0 for an inner line that coincides with one): closely
// spaced lines mark formant peaks.
void lsp_weights(const double lsp[lpc_order], double weights[lpc_order]);

// path, tables: in, as for lsp_quantize; residual, weights: in, 10 values each.
// Returns the 24-bit index.
int lsp_vq_search(VectorPath path, const TableSet& tables, const double residual[lpc_order],
                  const double weights[lpc_order]);

}  // namespace g7231
