// Raw 16-bit PCM on file, low byte first whatever the host's byte order, read
// and written frame by frame (whole recordings: pcm_recording.h).
#pragma once

#include <cstdint>
#include <cstdio>

namespace g7231 {

// samples: out, up to count samples; stream: in. Reads until count samples were
// read or a read comes up short (an odd last byte is dropped). Returns the number
// of samples read.
int read_pcm_samples(int16_t* samples, int count, std::FILE* stream);

// samples: out, count samples; stream: in. Reads up to count samples in one read.
// Returns count when all were read; otherwise pads with zeros and returns 0.
int read_pcm_frame(int16_t* samples, int count, std::FILE* stream);

// samples: in, count samples; stream: out. Returns the number of samples written.
int write_pcm_frame(const int16_t* samples, int count, std::FILE* stream);

}  // namespace g7231
