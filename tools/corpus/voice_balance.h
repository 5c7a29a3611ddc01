// Weights of the training recordings that keep any one voice from dominating
// the training: a voice with more active speech than a cap weighs as if it had
// just the cap, shared evenly by its frames; smaller voices weigh as they are.
#pragma once

#include <vector>

#include "tools/corpus/speech_corpus.h"

namespace g7231::tools {

// Active frames (speech_activity.h) that a voice contributes at full weight:
// 10 minutes of active speech, about a quarter of the largest voice of the corpus.
inline constexpr double voice_frame_cap = 20000.0;

// recordings: in/out. Sets each recording's weight to min(1, frame_cap / the
// number of active frames of all recordings of its voice).
void balance_voices(std::vector<Recording>& recordings, double frame_cap);

}  // namespace g7231::tools
