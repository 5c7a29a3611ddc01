#include "codec/silence/cng_decoder.h"

#include <algorithm>

#include "codec/common/codec_state.h"
#include "codec/common/lsp_decoder.h"
#include "codec/silence/cng_excitation.h"
#include "codec/silence/sid_gain.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

namespace {

// Each frame of a silence period moves the gain one eighth of the way to its target.
constexpr double gain_keep = 0.875;
constexpr double gain_approach = 0.125;

}  // namespace

CngDecoderState cng_decoder_state;

void init_cng_decoder() {
  // cur_gain is always set by the first comfort-noise frame of a run, which follows
  // an active frame; clearing it only makes re-initialised states identical.
  cng_decoder_state.cur_gain = 0.0;
  cng_decoder_state.prev_ftype = frame_active;
  std::copy(lsp_dc, lsp_dc + lpc_order, cng_decoder_state.sid_lsp);
  cng_decoder_state.sid_gain = 0.0;
  cng_decoder_state.cng_seed = cng_seed_start;
}

void cng_decode(FrameType ftype, FrameParams& params, double out[frame_length],
                double lpc[subframe_count][lpc_order]) {
  CngDecoderState& cng = cng_decoder_state;

  if (ftype == frame_sid) {
    cng.sid_gain = sid_gain_dequantize(static_cast<int16_t>(params.sub[0].fcb_gain_index));
    lsp_dequantize(cng.sid_lsp, decoder_state.prev_lsp, params.lsp_index, 0);
  } else if (ftype == frame_untransmitted && cng.prev_ftype == frame_active) {
    // First untransmitted frame after speech: sid_gain still holds the energy of the
    // last active excitation; turn it into the nearest comfort-noise level.
    cng.sid_gain = sid_gain_dequantize(sid_gain_quantize(&cng.sid_gain, 0));
  }

  if (cng.prev_ftype == frame_active) {
    cng.cur_gain = cng.sid_gain;
  } else {
    cng.cur_gain = gain_keep * cng.cur_gain + gain_approach * cng.sid_gain;
  }

  cng_excitation(cng.cur_gain, decoder_state.excitation_history, out, cng.cng_seed, params);

  lsp_interpolate(lpc, cng.sid_lsp, decoder_state.prev_lsp);
  std::copy(cng.sid_lsp, cng.sid_lsp + lpc_order, decoder_state.prev_lsp);
}

}  // namespace g7231
