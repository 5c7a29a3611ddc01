// Sound files written through libsndfile under a temporary name in their
// folder and renamed when whole: WAV, or headerless 16-bit little-endian PCM.
#ifndef G7231_RTP_SOUND_FILES_H
#define G7231_RTP_SOUND_FILES_H

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace g7231rtp {

struct SoundOutput {
  SNDFILE* file = nullptr;
  std::string path;       // the name it gets when whole
  std::string temporary;  // the name it is written under
  int channels = 1;
  std::vector<int16_t> pending;  // samples not yet handed to libsndfile, which writes unbuffered
};

// Opens a file of channels channels at 8 kHz for path. false with the reason in error.
bool sound_open(SoundOutput* out, const std::string& path, int channels, bool raw, std::string* error);

// samples: in, frames * channels interleaved samples. They reach the file in
// blocks of some thousands; false when a block could not be written.
bool sound_write(SoundOutput* out, const int16_t* samples, size_t frames);

// Closes the file and gives it its name. false with the reason in error (the
// temporary file is then removed).
bool sound_commit(SoundOutput* out, std::string* error);

// Closes and removes the temporary file, if one is open.
void sound_discard(SoundOutput* out);

// Opens path for reading as sound_open wrote it (raw: channels channels at 8 kHz).
SNDFILE* sound_read_open(const std::string& path, bool raw, int channels, SF_INFO* info);

}  // namespace g7231rtp

#endif
