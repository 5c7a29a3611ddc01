// Decodes arbitrary bytes as a coded stream, frame by frame as the command line
// reads it, a truncated last frame included. Checks that the reader cuts the
// stream into the frames its first bytes announce, that every frame gives 240
// written samples, and that the decoder's counters stay in range.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/coded_files.h"
#include "codec/common/bitstream.h"
#include "codec/common/pcm_samples.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/decoder/decoder_pipeline.h"
#include "fuzz/fuzz_support.h"
#include "pcm/pcm_file.h"

using namespace g7231;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  DecoderChannel channel;
  init_decoder_channel(channel);
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  std::FILE* output = std::fopen("/dev/null", "wb");
  fuzz::require(input != nullptr && output != nullptr, "cannot open the streams");

  uint8_t coded[coded_frame_bytes] = {};
  uint8_t expected[coded_frame_bytes] = {};  // the frame as the stream defines it
  size_t position = 0;
  while (read_coded_frame(coded, input) != -1) {
    fuzz::require(position < size, "a frame read past the end of the stream");
    const size_t length = static_cast<size_t>(coded_frame_length(data[position]));
    const size_t available = size - position < length ? size - position : length;
    std::memcpy(expected, data + position, available);
    position += available;
    fuzz::require(std::memcmp(coded, expected, sizeof coded) == 0, "frame buffer differs from the stream");

    double out[frame_length];
    fuzz::fill_sentinel(out);
    decode_frame(channel, out, coded, 0);
    fuzz::require(fuzz::all_written(out), "decoded frame left samples unwritten");
    int16_t pcm[frame_length];
    for (int i = 0; i < frame_length; ++i) pcm[i] = round_to_pcm(out[i]);
    fuzz::require(write_pcm_frame(pcm, frame_length, output) == frame_length, "frame not written whole");
    fuzz::require_decoder_ranges(channel);
  }
  fuzz::require(position == size, "the stream ended before its last frame");
  std::fclose(input);
  std::fclose(output);
  return 0;
}
