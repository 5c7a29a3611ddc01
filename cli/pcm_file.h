// Raw 16-bit PCM on file, low byte first whatever the host's byte order: the
// frames of the command line (whole recordings: pcm_recording.h).
#pragma once

#include <cstdio>

namespace g7231 {

// samples: out, up to count doubles; stream: in. Reads until count samples were
// read or a read comes up short (an odd last byte is dropped). Returns the number
// of samples read.
int read_pcm_samples(double* samples, int count, std::FILE* stream);

// samples: out, count doubles; stream: in. Reads up to count samples in one read.
// Returns count when all were read; otherwise pads with zeros and returns 0.
int read_pcm_frame(double* samples, int count, std::FILE* stream);

// samples: in, count doubles, rounded as round_to_pcm does; stream: out. Returns the
// number of samples written.
int write_pcm_frame(const double* samples, int count, std::FILE* stream);

}  // namespace g7231
