// Bit layout of the coded frames: packing and unpacking of FrameParams.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"

namespace g7231 {

// Length in bytes of a coded frame, by its rate_bits (the first byte's two low bits).
int coded_frame_length(uint8_t first_byte);

// Bit i of a coded frame is bit i mod 8 of byte i div 8; fields run least significant bit
// first. bytes: in/out, zero where the field goes; position: in/out, the field's first bit,
// advanced by n. Writes the n lowest bits of value, n at most 24.
inline void put_bits(uint8_t* bytes, int& position, int value, int n) {
  const int first = position / 8;
  const int last = (position + n - 1) / 8;
  const uint32_t bits = (static_cast<uint32_t>(value) & ((1u << n) - 1)) << (position % 8);
  for (int b = first; b <= last; ++b) bytes[b] = static_cast<uint8_t>(bytes[b] | (bits >> (8 * (b - first))));
  position += n;
}

// Bytes readable after a frame's last, so that get_bits can read any field of it.
inline constexpr int get_bits_padding = 3;

// bytes: in, readable up to the fourth byte from the field's first (a frame followed by
// get_bits_padding more bytes); position: in/out, the field's first bit, advanced by n.
// Reads an n-bit field, n at most 24, from one 32-bit word of the four bytes from its first.
inline int get_bits(const uint8_t* bytes, int& position, int n) {
  const uint8_t* p = bytes + position / 8;
  const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  const int value = static_cast<int>((word >> (position % 8)) & ((1u << n) - 1));
  position += n;
  return value;
}

// params: in, the frame's parameters; bytes: out, 24 bytes (cleared, then the frame
// of 24, 20, 4 or 1 bytes); ftype: in; rate: in, the rate of an active frame.
void pack_frame(const FrameParams& params, uint8_t bytes[coded_frame_bytes], FrameType ftype, int rate);

// bytes: in, 24 readable bytes; ftype: out (not written when lost is nonzero);
// rate: out, the rate of an active frame (written only for those, before their lag
// codes are checked); lost: in. Returns the record, erased when lost or when a lag or
// gain code is impossible.
FrameParams unpack_frame(const uint8_t bytes[coded_frame_bytes], FrameType& ftype, int& rate, int16_t lost);

}  // namespace g7231
