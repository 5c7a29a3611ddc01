// Invariants of the codec that hold for every input: finite state records,
// valid encoder output, and encoder and decoder in step. Free of GoogleTest, so
// that the fuzz targets share them with the unit tests.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"

namespace g7231::testing {

// True when no NaN or infinity is held by the encoder's records (EncoderState,
// VadState, CngEncoderState).
bool encoder_records_finite();

// True when no NaN or infinity is held by the decoder's records (DecoderState,
// CngDecoderState).
bool decoder_records_finite();

// coded: in, a frame the encoder wrote; rate: in, the rate it coded at; vad: in,
// whether silence compression was on. Returns nullptr when the frame is of a kind
// the encoder may write, unpacks without erasure, has every field in range and
// packs back to the same bytes; otherwise a description of the first fault.
// Leaves coder_rate at rate.
const char* encoder_frame_fault(const uint8_t coded[coded_frame_bytes], int rate, bool vad);

// params: in, an active frame's parameters; history: in, the 145-sample excitation
// history before the frame. Returns true when rebuilding the frame's total excitation
// keeps every sample inside the 16-bit range, so that no clipping can set the
// encoder's history apart from the decoder's. Reads coder_rate.
bool excitation_within_16_bits(const FrameParams& params, const double history[history_length]);

// True when the encoder's and the decoder's excitation_history and prev_lsp are
// equal bit for bit.
bool encoder_decoder_in_step();

}  // namespace g7231::testing
