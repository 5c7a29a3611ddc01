/*
 * Counts active frames per voice over all recordings, then derives the weights, so recordings of
 * one voice get the same weight.
 */
#include "tools/corpus/voice_balance.h"

#include <algorithm>
#include <map>
#include <string>

#include "tools/corpus/speech_activity.h"

namespace g7231::tools {

void balance_voices(std::vector<Recording>& recordings, double frame_cap) {
  std::map<std::string, long long> voice_frames;
  for (const Recording& recording : recordings) {
    const std::vector<bool> active = active_speech_frames(recording.samples);
    voice_frames[recording.voice] += std::count(active.begin(), active.end(), true);
  }
  for (Recording& recording : recordings) {
    const long long frames = voice_frames[recording.voice];
    // A voice of 80000 frames under a cap of 20000 weighs 0.25. Without active frames the division
    // is avoided.
    recording.weight = frames > 0 ? std::min(1.0, frame_cap / static_cast<double>(frames)) : 1.0;
  }
}

}  // namespace g7231::tools
