/*
 * Brings a state record to its starting condition by assigning a zeroed record first, then filling
 * in the fields that must not start at zero.
 */
#include "codec/common/codec_state.h"

#include <algorithm>

#include "codec/tables/lsp_tables.h"

namespace g7231 {

void init_encoder(EncoderState& st) {
  st = EncoderState{};
  std::copy(lsp_dc, lsp_dc + lpc_order, st.prev_lsp);
  std::fill(st.taming_error, st.taming_error + taming_zones, taming_error_floor);
}

void init_decoder(DecoderState& st) {
  st = DecoderState{};
  std::copy(lsp_dc, lsp_dc + lpc_order, st.prev_lsp);
  st.pf_gain = 1.0;
}

}  // namespace g7231
