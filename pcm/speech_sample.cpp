/*
 * Loads the speech recording and trims it to whole frames.
 */
#include "pcm/speech_sample.h"

#include <g7231/g7231.h>

#include "pcm/pcm_recording.h"

namespace g7231 {

std::vector<double> speech_sample() {
  std::vector<double> samples;
  read_pcm_file(G7231_SOURCE_DIR "/samples/speech.pcm", samples);
  // Integer division rounds down: 500 samples become 480.
  samples.resize(samples.size() / G7231_FRAME_SAMPLES * G7231_FRAME_SAMPLES);
  return samples;
}

}  // namespace g7231
