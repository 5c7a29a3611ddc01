// The frame loops of the command line: encode, decode and count, between two streams.
#pragma once

#include <g7231/g7231.h>

#include <cstdint>
#include <cstdio>

namespace g7231 {

// frame_count of an input whose size could not be measured: read it to its end.
inline constexpr int64_t unmeasured_frame_count = -1;

enum class LoopEnd {
  input_done,    // every frame asked for was processed, or the input ended
  read_failed,   // the input reported a read error; the frame being read was dropped
  write_failed,  // the output refused a frame
};

struct LoopResult {
  int64_t frames;  // frames processed and written before the loop ended
  LoopEnd end;
};

// encoder: in/out; input: in, raw PCM; output: out, coded frames; frame_count: in,
// the whole frames to code (short reads are coded as padded with zeros), or
// unmeasured_frame_count to code every whole frame up to the input's end.
LoopResult encode_loop(g7231_encoder* encoder, std::FILE* input, std::FILE* output, int64_t frame_count);

// decoder: in/out; input: in, coded frames; output: out, raw PCM. Decodes until the
// input ends; a truncated last frame is decoded over the previous frame's bytes.
LoopResult decode_loop(g7231_decoder* decoder, std::FILE* input, std::FILE* output);

// input: in, raw PCM. Counts its whole frames by reading it to the end.
LoopResult count_frames_by_reading(std::FILE* input);

}  // namespace g7231
