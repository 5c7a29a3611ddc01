// Whole recordings of raw 16-bit PCM, low byte first, as the tools, tests and
// benchmarks read them (the command line reads frame by frame: pcm_file.h).
#pragma once

#include <string>
#include <vector>

namespace g7231 {

// path: in, the file to read; samples: out, every whole sample of it (an odd last
// byte is dropped). Returns false, with samples empty, when the file cannot be
// opened or a read fails.
bool read_pcm_file(const std::string& path, std::vector<double>& samples);

}  // namespace g7231
