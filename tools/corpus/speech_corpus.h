// The open speech recordings used to train and validate the codebooks.
#pragma once

#include <string>
#include <vector>

namespace g7231::tools {

enum class Sex { female, male, unknown };

// Where a recording stands in the corpus: trained on, or held out as one of
// every tenth file of the training voices, or as a recording of the held-out voice.
enum class CorpusSplit { training, held_out_files, held_out_voice };

// A folder of recordings shipped by one Debian package.
struct CorpusSource {
  std::string package;
  std::string root;  // every audio file below it, except in skipped_folder, belongs to the source
  // Where the voice is named: the last part of the root's name, written
  // <language>_<region>_<f|m>_<speaker> (en_US_f_Allison). Otherwise each
  // first-level folder below the root is a language, and the voice and sex are unknown.
  bool voice_folder;
  int collection;              // sources counted together by the every-tenth-file rule
  bool held_out_voice;         // every recording is held out
  std::string skipped_folder;  // a folder below the root that holds no speech (empty: none)
  double lsp_weight = 1.0;     // weight of each frame of its recordings in the LSP training, beside voice balance
};

struct Recording {
  std::string name;             // source file path, for reports
  std::vector<double> samples;  // 8 kHz mono on the 16-bit scale; empty until converted
  // The fields below default, so {name, samples} makes a recording from outside the corpus.
  std::string package{};
  std::string voice{};     // speaker name from the folder, or "<package>/<language>" where none is given
  std::string language{};  // folder code: en_US, fr_CA, de, sr@latin, ...
  Sex sex = Sex::unknown;
  CorpusSplit split = CorpusSplit::training;
  double weight = 1.0;      // training weight of each of its frames (see voice_balance.h)
  double lsp_weight = 1.0;  // its source's factor on weight in the LSP training
};

// Every tenth file of a collection (positions 0, 10, 20, ... in its sorted
// list) is held out.
inline constexpr int validation_stride = 10;

// The corpus as installed by its packages: the asterisk-core-sounds prompts
// in English, Spanish, French, Italian and Russian (the French voice held
// out; each package a collection of its own, its silence/ folder skipped)
// and the words of klettres-data and ktuberling-data (one collection, as the
// codebooks were first trained on), sorted by root. In the LSP training the
// words weigh twice: they come from some sixty voices, one per language, and at
// that weight the LSP books keep their fit to the words' held-out files while
// the prompts still lower the distortion on the held-out voice. (The pitch
// tables code better on every held-out part without it.)
const std::vector<CorpusSource>& corpus_sources();

// sources: in. Lists, without samples, the audio files (.ogg, .opus, .wav) below each source's
// root, sorted bytewise by path within each source, sources in the given
// order, gives each file its source's lsp_weight, and assigns each file its split: held_out_voice for a held-out
// voice's source; otherwise held_out_files when the file's position among the
// files of its collection (sources in the given order) is a multiple of
// validation_stride, and training else. Unreadable roots are named on the
// standard error stream and skipped.
std::vector<Recording> list_corpus(const std::vector<CorpusSource>& sources);

// Which recordings load_corpus returns: those trained on, or every held-out one.
enum class CorpusPart { training, validation };

// Converts each recording of the requested part of corpus_sources() to 8 kHz
// 16-bit mono raw in cache_dir once (sox for Ogg Vorbis and WAV, opusdec for
// Opus) and returns them in list_corpus order. Recordings that fail to convert
// are skipped and named on the standard error stream.
std::vector<Recording> load_corpus(const std::string& cache_dir, CorpusPart part);

}  // namespace g7231::tools
