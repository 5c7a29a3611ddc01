// Invariants of the codec that hold for every input: finite state records,
// valid encoder output, and encoder and decoder in step. Free of GoogleTest, so
// that the fuzz targets share them with the unit tests.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/encoder/encoder_channel.h"

namespace g7231::testing {

// channel: in. True when no NaN or infinity is held by its records (EncoderState,
// VadState, CngEncoderState).
bool encoder_records_finite(const EncoderChannel& channel);

// channel: in. True when no NaN or infinity is held by its records (DecoderState,
// CngDecoderState).
bool decoder_records_finite(const DecoderChannel& channel);

// coded: in, a frame the encoder wrote; rate: in, the rate it coded at; vad: in,
// whether silence compression was on. Returns nullptr when the frame is of a kind
// the encoder may write, unpacks without erasure, has every field in range and
// packs back to the same bytes; otherwise a description of the first fault.
const char* encoder_frame_fault(const uint8_t coded[coded_frame_bytes], int rate, bool vad);

// params: in, an active frame's parameters; history: in, the 145-sample excitation
// history before the frame; rate: in, the frame's rate. Returns true when rebuilding
// the frame's total excitation keeps every sample inside the 16-bit range, so that
// no clipping can set the encoder's history apart from the decoder's.
bool excitation_within_16_bits(const FrameParams& params, const double history[history_length], int rate);

// encoder, decoder: in. True when their excitation_history and prev_lsp are equal
// bit for bit.
bool encoder_decoder_in_step(const EncoderState& encoder, const DecoderState& decoder);

// An encoder and a decoder run in lockstep on the encoder's output.
struct CodingLockstep {
  EncoderChannel encoder;
  DecoderChannel decoder;
  int rate;
  bool vad;
  bool excitation_in_range;  // no total excitation has left the 16-bit range yet: the two must be in step
};

// coder: out; rate, vad: in, the encoder's rate and silence compression.
void init_coding_lockstep(CodingLockstep& coder, int rate, bool vad);

// coder: in/out; input: in, 240 samples; out: out, the 240 samples decoded.
// Encodes the input and decodes the frame written, then checks: finite encoder
// records, encoder_frame_fault, finite output and decoder records, no erasure,
// and, while excitation_within_16_bits has held for every active frame so far,
// encoder_decoder_in_step. Returns nullptr when all hold, else the first fault.
const char* lockstep_frame_fault(CodingLockstep& coder, const double input[frame_length], double out[frame_length]);

}  // namespace g7231::testing
