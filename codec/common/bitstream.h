// Bit layout of the coded frames: packing and unpacking of FrameParams.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"

namespace g7231 {

// Length in bytes of a coded frame, by its rate_bits (the first byte's two low bits).
int coded_frame_length(uint8_t first_byte);

// Writes the n lowest bits of value into n cells (one bit, 0 or 1, per cell),
// least significant first. Returns the cell after the last one written.
uint8_t* put_bits(int value, uint8_t* cells, int n);

// Reads n cells, the first being the least significant bit, and advances cursor by n.
int get_bits(const uint8_t*& cursor, int n);

// params: in, the frame's parameters; bytes: out, 24 bytes (cleared, then the frame
// of 24, 20, 4 or 1 bytes); ftype: in; rate: in, the rate of an active frame.
void pack_frame(const FrameParams& params, uint8_t bytes[coded_frame_bytes], FrameType ftype, int rate);

// bytes: in, 24 readable bytes; ftype: out (not written when lost is nonzero);
// rate: out, the rate of an active frame (written only for those, before their lag
// codes are checked); lost: in. Returns the record, erased when lost or when a lag or
// gain code is impossible.
FrameParams unpack_frame(const uint8_t bytes[coded_frame_bytes], FrameType& ftype, int& rate, int16_t lost);

}  // namespace g7231
