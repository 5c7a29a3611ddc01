/*
 * Produces the excitation and LPC coefficients of a comfort-noise frame. A SID frame refreshes the
 * stored gain and LSP vector, an untransmitted one reuses what is stored, and both then share the
 * path through gain choice, excitation and interpolation. The first frame after speech is handled
 * apart, so prev_ftype must be current before each call.
 */
#include "codec/silence/cng_decoder.h"

#include <algorithm>

#include "codec/common/lsp_decoder.h"
#include "codec/silence/cng_excitation.h"
#include "codec/silence/sid_gain.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

void init_cng_decoder(CngDecoderState& st) {
  st = CngDecoderState{};
  st.prev_ftype = frame_active;
  std::copy(lsp_dc, lsp_dc + lpc_order, st.sid_lsp);
  st.cng_seed = cng_seed_start;
}

void cng_decode(VectorPath path, const TableSet& tables, CngDecoderState& cng, DecoderState& dec, FrameType ftype,
                FrameParams& params, double out[frame_length], double lpc[subframe_count][lpc_order], int rate) {
  if (ftype == frame_sid) {
    cng.sid_gain = sid_gain_dequantize(static_cast<int16_t>(params.sub[0].fcb_gain_index));
    lsp_dequantize(tables, cng.sid_lsp, dec.prev_lsp, params.lsp_index, 0);
  } else if (ftype == frame_untransmitted && cng.prev_ftype == frame_active) {
    // First untransmitted frame after speech: sid_gain still holds the energy of the
    // last active excitation; turn it into the nearest comfort-noise level.
    cng.sid_gain = sid_gain_dequantize(sid_gain_quantize(&cng.sid_gain, 0));
  }

  if (cng.prev_ftype == frame_active) {
    cng.cur_gain = cng.sid_gain;
  } else {
    cng.cur_gain = approach_cng_gain(cng.cur_gain, cng.sid_gain);
  }

  cng_excitation(path, tables, cng.cur_gain, dec.excitation_history, out, cng.cng_seed, params, rate);

  // Interpolation starts from the previous frame's vector, so dec.prev_lsp may be replaced only
  // afterwards.
  lsp_interpolate(lpc, cng.sid_lsp, dec.prev_lsp);
  std::copy(cng.sid_lsp, cng.sid_lsp + lpc_order, dec.prev_lsp);
}

}  // namespace g7231
