// Speech to code: any mono file libsndfile reads, resampled to 8 kHz with
// libsoxr when it has another rate, or headerless 16-bit little-endian PCM at 8 kHz.
#ifndef G7231_RTP_SOUND_INPUT_H
#define G7231_RTP_SOUND_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace g7231rtp {

// Reads path into samples (8 kHz). false with the reason in error.
bool read_speech(const std::string& path, bool raw, std::vector<int16_t>* samples, std::string* error);

}  // namespace g7231rtp

#endif
