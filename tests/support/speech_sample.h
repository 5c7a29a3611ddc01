// The speech sample shipped with the project, as doubles, whole frames only.
#pragma once

#include <vector>

namespace g7231::testing {

// Samples of samples/speech.pcm, cut to whole 240-sample frames.
std::vector<double> speech_sample();

}  // namespace g7231::testing
