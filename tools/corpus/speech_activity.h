// Selection of the frames of a recording that carry active speech, the frames
// on which the codebooks are trained and their quality is measured.
#pragma once

#include <vector>

namespace g7231::tools {

// A frame is active when its energy (mean square over its 240 samples,
// relative to a full-scale square 32768^2) is above this level...
inline constexpr double active_floor_db = -70.0;
// ...and within this many dB of the recording's loudest frame.
inline constexpr double active_range_db = 40.0;

// samples: in, 8 kHz on the 16-bit scale. One flag per whole 240-sample frame
// (a partial last frame is dropped, as the encoder does): true for active speech.
std::vector<bool> active_speech_frames(const std::vector<double>& samples);

}  // namespace g7231::tools
