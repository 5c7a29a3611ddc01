#include "tests/support/speech_sample.h"

#include <cstdint>
#include <string>

#include "codec/common/dimensions.h"
#include "tests/support/run_program.h"

namespace g7231::testing {

std::vector<double> speech_sample() {
  const std::string bytes = read_file(std::string(G7231_SOURCE_DIR) + "/samples/speech.pcm");
  const size_t frames = bytes.size() / (2 * frame_length);
  std::vector<double> samples(frames * frame_length);
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint16_t raw = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    samples[i] = static_cast<int16_t>(raw);
  }
  return samples;
}

}  // namespace g7231::testing
