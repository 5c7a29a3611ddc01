#include "codec/common/codec_state.h"

#include <algorithm>

#include "codec/tables/lsp_tables.h"

namespace g7231 {

EncoderState encoder_state;
DecoderState decoder_state;

void init_encoder() {
  encoder_state = EncoderState{};
  std::copy(lsp_dc, lsp_dc + lpc_order, encoder_state.prev_lsp);
  std::fill(encoder_state.taming_error, encoder_state.taming_error + taming_zones, taming_error_floor);
}

void init_decoder() {
  decoder_state = DecoderState{};
  std::copy(lsp_dc, lsp_dc + lpc_order, decoder_state.prev_lsp);
  decoder_state.pf_gain = 1.0;
}

}  // namespace g7231
