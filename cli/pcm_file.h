// Raw 16-bit PCM on file, low byte first whatever the host's byte order: the
// command line's frames and the whole recordings of the tools, tests and benchmarks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace g7231 {

// samples: out, count doubles; stream: in. Reads up to count samples in one read.
// Returns count when all were read; otherwise pads with zeros and returns 0.
int read_pcm_frame(double* samples, int count, std::FILE* stream);

// samples: in, count doubles, rounded as round_to_pcm does; stream: out. Returns the
// number of samples written.
int write_pcm_frame(const double* samples, int count, std::FILE* stream);

// path: in, the file to read; samples: out, every whole sample of it (an odd last
// byte is dropped). Returns false, with samples empty, when the file cannot be
// opened or a read fails.
bool read_pcm_file(const std::string& path, std::vector<double>& samples);

}  // namespace g7231
