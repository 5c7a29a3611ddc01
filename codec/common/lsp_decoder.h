// LSP decoding, stability correction, interpolation and LSP-to-LPC conversion.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"

namespace g7231 {

// Share of the previous decoded vector's deviation from the mean LSP vector
// (lsp_dc) that predicts the next: in the quantiser, the decoder, and for an
// erased frame.
inline constexpr double lsp_prediction_factor = 0.375;
inline constexpr double lsp_erased_prediction_factor = 0.71875;

// tables: in, the LSP band codebooks; lsp: out, 10 decoded values; prev_lsp: in,
// previous decoded vector; lsp_index: in, 24-bit index; erased: in, nonzero decodes
// from the prediction alone.
void lsp_dequantize(const TableSet& tables, double lsp[lpc_order], const double prev_lsp[lpc_order], int lsp_index,
                    int erased);

// lpc: out, one coefficient set per subframe; cur_lsp, prev_lsp: in.
void lsp_interpolate(double lpc[subframe_count][lpc_order], const double cur_lsp[lpc_order],
                     const double prev_lsp[lpc_order]);

// v: in 10 LSPs, out 10 LPC coefficients in predictor form.
void lsp_to_lpc(double v[lpc_order]);

}  // namespace g7231
