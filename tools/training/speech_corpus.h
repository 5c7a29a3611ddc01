// The open speech recordings used to train and validate the codebooks.
#pragma once

#include <string>
#include <vector>

namespace g7231::training {

struct Recording {
  std::string name;              // source file path, for reports
  std::vector<double> samples;   // 8 kHz mono on the 16-bit scale
};

// Which part of the corpus to load: every recording whose position in the
// sorted file list is a multiple of validation_stride is held out for validation.
enum class CorpusPart { training, validation };
inline constexpr int validation_stride = 10;

// Lists the recordings of the installed ktuberling-data and klettres-data
// packages in a fixed (sorted) order, converts each to 8 kHz 16-bit mono raw in
// cache_dir once (sox for Ogg Vorbis and WAV, opusdec for Opus), and returns
// the requested part. Recordings that fail to convert are skipped and named on
// the standard error stream.
std::vector<Recording> load_corpus(const std::string& cache_dir, CorpusPart part);

}  // namespace g7231::training
