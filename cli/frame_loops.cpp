/*
 * Runs coded or PCM frames from one open stream to another through a codec channel, or just counts
 * them. The encode and decode loops finish one frame before reading the next, so the channel sees
 * frames in stream order, and the loop index doubles as the count of frames written. The caller
 * opens and closes the streams.
 */
#include "cli/frame_loops.h"

#include <cstdint>

#include "cli/coded_files.h"
#include "cli/pcm_file.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"

namespace g7231 {

LoopResult encode_loop(EncoderChannel& channel, std::FILE* input, std::FILE* output, int64_t frame_count) {
  const bool to_end = frame_count == unmeasured_frame_count;
  double samples[frame_length];
  uint8_t coded[coded_frame_bytes] = {};
  int64_t i = 0;
  for (; to_end || i < frame_count; ++i) {
    const bool whole = read_pcm_frame(samples, frame_length, input) == frame_length;
    // Checked before the samples are used, since a read error also shows up as a short,
    // zero-padded frame.
    if (std::ferror(input)) return {i, LoopEnd::read_failed};
    if (!whole && to_end) break;
    encode_frame(channel, samples, coded);
    if (!write_coded_frame(coded, output)) return {i, LoopEnd::write_failed};
  }
  return {i, LoopEnd::input_done};
}

LoopResult decode_loop(DecoderChannel& channel, std::FILE* input, std::FILE* output) {
  // Kept across frames: a truncated frame is completed by the previous one's bytes.
  uint8_t coded[coded_frame_bytes] = {};
  double samples[frame_length];
  int64_t i = 0;
  for (;; ++i) {
    const bool read = read_coded_frame(coded, input) == 0;
    // A frame cut short still counts as read, so only the error flag reveals a failure after its
    // first byte.
    if (std::ferror(input)) return {i, LoopEnd::read_failed};
    if (!read) break;
    decode_frame(channel, samples, coded, 0);
    if (write_pcm_frame(samples, frame_length, output) != frame_length) return {i, LoopEnd::write_failed};
  }
  return {i, LoopEnd::input_done};
}

LoopResult count_frames_by_reading(std::FILE* input) {
  double samples[frame_length];
  int64_t frames = 0;
  while (read_pcm_frame(samples, frame_length, input) == frame_length) ++frames;
  return {frames, std::ferror(input) ? LoopEnd::read_failed : LoopEnd::input_done};
}

}  // namespace g7231
