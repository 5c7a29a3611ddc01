/*
 * Drives an encoder or decoder one frame at a time between two streams, or only counts frames, and
 * reports how many were finished and why the loop stopped.
 */
#include "cli/frame_loops.h"

#include "cli/coded_files.h"
#include "pcm/pcm_file.h"

namespace g7231 {

LoopResult encode_loop(g7231_encoder* encoder, std::FILE* input, std::FILE* output, int64_t frame_count) {
  const bool to_end = frame_count == unmeasured_frame_count;
  int16_t samples[G7231_FRAME_SAMPLES];
  uint8_t coded[G7231_MAX_FRAME_BYTES] = {};
  int64_t i = 0;
  for (; to_end || i < frame_count; ++i) {
    const bool whole = read_pcm_frame(samples, G7231_FRAME_SAMPLES, input) == G7231_FRAME_SAMPLES;
    if (std::ferror(input)) return {i, LoopEnd::read_failed};
    // Only an unmeasured input ends at a short read; with a count given, the loop goes on until
    // frame_count frames are written.
    if (!whole && to_end) break;
    g7231_encode(encoder, samples, coded);
    if (!write_coded_frame(coded, output)) return {i, LoopEnd::write_failed};
  }
  return {i, LoopEnd::input_done};
}

LoopResult decode_loop(g7231_decoder* decoder, std::FILE* input, std::FILE* output) {
  // Kept across frames: a truncated frame is completed by the previous one's bytes.
  uint8_t coded[G7231_MAX_FRAME_BYTES] = {};
  int16_t samples[G7231_FRAME_SAMPLES];
  int64_t i = 0;
  for (;; ++i) {
    const bool read = read_coded_frame(coded, input) == 0;
    // Tested before the result of the read, because an error after the first byte still makes
    // read_coded_frame return 0.
    if (std::ferror(input)) return {i, LoopEnd::read_failed};
    if (!read) break;
    g7231_decode(decoder, coded, sizeof coded, 0, samples);
    if (write_pcm_frame(samples, G7231_FRAME_SAMPLES, output) != G7231_FRAME_SAMPLES) {
      return {i, LoopEnd::write_failed};
    }
  }
  return {i, LoopEnd::input_done};
}

LoopResult count_frames_by_reading(std::FILE* input) {
  int16_t samples[G7231_FRAME_SAMPLES];
  int64_t frames = 0;
  while (read_pcm_frame(samples, G7231_FRAME_SAMPLES, input) == G7231_FRAME_SAMPLES) ++frames;
  // An input of two and a half frames gives 2; the error flag separates a failed read from the
  // end.
  return {frames, std::ferror(input) ? LoopEnd::read_failed : LoopEnd::input_done};
}

}  // namespace g7231
