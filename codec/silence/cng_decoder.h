// Decoder comfort noise for SID and untransmitted frames.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"

namespace g7231 {

struct CngDecoderState {
  double cur_gain;            // comfort-noise gain in use
  int16_t prev_ftype;         // FrameType of the previous decoded frame
  double sid_lsp[lpc_order];  // LSP vector of the comfort noise
  double sid_gain;            // target gain (after speech: energy of the last excitation)
  int16_t cng_seed;           // seed of the comfort-noise generator
};

// st: out, the start-up state (cur_gain 0.0, prev_ftype active, sid_lsp = lsp_dc,
// sid_gain 0.0, cng_seed 12345).
void init_cng_decoder(CngDecoderState& st);

// path: in, the instruction set to run on; tables: in, the LSP and pitch gain codebooks; cng: in/out; dec: in/out, its
// prev_lsp and excitation_history are advanced; ftype: in, frame_sid or frame_untransmitted (an erased frame during
// silence comes as untransmitted); params: in/out, a SID frame's lsp_index and SID gain (subframe 0's fcb_gain_index)
// are read, olp_lag, lag_offset and gain_index are overwritten; out: out, 240 excitation values; lpc: out, four
// coefficient sets; rate: in, the decoder's rate. prev_ftype is left to the caller.
void cng_decode(VectorPath path, const TableSet& tables, CngDecoderState& cng, DecoderState& dec, FrameType ftype,
                FrameParams& params, double out[frame_length], double lpc[subframe_count][lpc_order], int rate);

}  // namespace g7231
