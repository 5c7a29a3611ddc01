// The speech sample shipped with the project (samples/speech.pcm), as the tests
// and benchmarks code it.
#pragma once

#include <vector>

namespace g7231 {

// Samples of samples/speech.pcm, cut to whole 240-sample frames; empty when the
// file cannot be read.
std::vector<double> speech_sample();

}  // namespace g7231
