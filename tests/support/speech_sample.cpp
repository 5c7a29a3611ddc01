/*
 * Reads the PCM recording from the source tree and drops a trailing partial frame: 1000 samples
 * would become 960.
 */
#include "tests/support/speech_sample.h"

#include <string>

#include "cli/pcm_recording.h"
#include "codec/common/dimensions.h"

namespace g7231::testing {

std::vector<double> speech_sample() {
  std::vector<double> samples;
  read_pcm_file(std::string(G7231_SOURCE_DIR) + "/samples/speech.pcm", samples);
  samples.resize(samples.size() / frame_length * frame_length);
  return samples;
}

}  // namespace g7231::testing
