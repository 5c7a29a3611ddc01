// Coded frames on file: each frame in the length its first byte gives.
#pragma once

#include <g7231/g7231.h>

#include <cstdint>
#include <cstdio>

namespace g7231 {

// frame: in, the coded-frame buffer; stream: out. Writes 24, 20, 4 or 1 bytes
// according to the first byte's two low bits. Returns true when all were written.
bool write_coded_frame(const uint8_t frame[G7231_MAX_FRAME_BYTES], std::FILE* stream);

// frame: in/out, 24-byte buffer; stream: in. Returns 0 after a frame was read
// (a truncated frame keeps the buffer's old bytes past its end), -1 when not even its
// first byte could be read (the stream's error flag tells a read error from the end).
int read_coded_frame(uint8_t frame[G7231_MAX_FRAME_BYTES], std::FILE* stream);

}  // namespace g7231
