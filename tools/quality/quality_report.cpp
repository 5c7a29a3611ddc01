// Measures the coding quality of the codec with its compiled-in tables, or with
// a table set loaded from a file, on the held-out recordings of the speech corpus (split by
// held-out voice, held-out files and sex) and on the shipped speech sample: LSP
// spectral distortion, and the segmental SNR and mel-cepstral distortion of the
// decoded speech at both rates, with and without silence compression.
//
// Usage: quality_report [--tables FILE] [--details DIR] <cache dir> <sample.pcm>
//
// Prints the definitions of the figures as lines starting with '#', then one
// figure per line as "<label><TAB><value>" (bench/quality sets the figures of
// two builds side by side). Converted audio is kept in the cache dir.
//
// --tables FILE codes with the designed tables of a table text file (any of the
// nine; the others compiled in), as g7231_tables_load reads it.
//
// --details DIR also writes, for the held-out voice, the held-out files and the
// sample (tab-separated, one header line starting with '#'):
//   DIR/lsp_sd_frames.tsv  group, recording, frame, LSP SD (dB): one line per active frame
//   DIR/recordings.tsv     group, recording, speech (s), active frames, LSP SD mean (dB),
//                          segSNR segments, segSNR (dB) in each coding mode ('-' without segments)
// bench/report draws its pictures from them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "codec/common/bitstream.h"
#include "codec/common/pcm_samples.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/table_files/table_set_file.h"
#include "pcm/pcm_recording.h"
#include "tools/corpus/speech_activity.h"
#include "tools/corpus/speech_corpus.h"
#include "tools/quality/lsp_distortion.h"
#include "tools/quality/mel_cepstral_distortion.h"

namespace {

using namespace g7231;
using namespace g7231::tools;

constexpr int codec_delay = lookahead_length;  // decoded sample n + 60 belongs to input sample n
constexpr double snr_floor_db = -10.0;
constexpr double snr_ceiling_db = 35.0;
constexpr double sample_rate = 8000.0;

const char* const definitions[] = {
    "Active frame: a 240-sample input frame whose mean square is above -70 dBFS and within 40 dB of",
    "  the recording's loudest frame.",
    "LSP spectral distortion (SD): for each active frame, the encoder's LSP vector entering lsp_quantize",
    "  and the vector lsp_dequantize returns (encoder without -vad, predictor state as in the encoder)",
    "  are turned into LPC envelopes 1/|A|^2; SD is the RMS of their dB difference over 256 frequencies",
    "  evenly spaced from 0 to 4 kHz. Figures: mean SD, % of frames with 2 < SD <= 4 dB, % above 4 dB.",
    "Segmental SNR (segSNR): each recording is encoded and decoded by the codec as the program runs it",
    "  (postfilters on, output rounded to 16 bits). Segments are the active 240-sample input frames",
    "  whose delayed output is complete; input sample n is compared with decoded sample n + 60 (the",
    "  encoder's look-ahead). Per segment 10 log10(sum x^2 / sum (x - y)^2), clamped to [-10, 35] dB;",
    "  the figure is the mean over all segments of all recordings.",
    "Mel-cepstral distortion (MCD): the same decoded speech, input sample n against decoded sample",
    "  n + 60. Frames of 256 samples (32 ms) every 80 samples (10 ms), periodic Hann window",
    "  0.5 - 0.5 cos(2 pi n / 256), power spectrum |X_k|^2 of the 256-point DFT (FFTW, k = 0..128,",
    "  bin k at 31.25 k Hz). 20 triangular bands: 22 edges equally spaced in mel, mel(f) =",
    "  2595 log10(1 + f/700), from 0 Hz to 4 kHz; band m rises linearly in Hz from 0 at edge m to 1 at",
    "  edge m+1 and falls to 0 at edge m+2 (weights w_m(k) not normalised). The power goes into the",
    "  bands: P_m = sum_k w_m(k) |X_k|^2, and L_m = 0.5 ln(max(P_m, 1.0)) is the natural log amplitude,",
    "  floored at a band power of 1.0 on the 16-bit scale (below 16-bit rounding noise).",
    "  c_n = (1/20) sum_m L_m cos(pi n (m + 1/2) / 20) for n = 1..12 (DCT-II, FFTW",
    "  REDFT10 / 40; c0 left out). Per frame MCD = (10 / ln 10) sqrt(2 sum_n (c_n - c'_n)^2) dB; the",
    "  figure is the mean over the speech frames of all recordings: frames whose input mean square is",
    "  above -70 dBFS and within 40 dB of the recording's loudest 256-sample frame, and whose delayed",
    "  decoded frame is complete.",
    "Splits: the corpus of tools/corpus/speech_corpus.h. 'held-out voice': every recording of the",
    "  voice never trained on (asterisk-core-sounds-fr-wav, fr_CA June, female). 'held-out files':",
    "  every tenth file of each collection of the other voices (each asterisk-core-sounds package",
    "  on its own; klettres-data and ktuberling-data together), then by the sex the folder names",
    "  give: female (en_US and es_MX Allison, ru_RU IvrvoiceRU), male (it_IT Carlo), unknown (the",
    "  game packages: the validation files of the tables of version 1.0.0, trained on those alone).",
    "  'sample': samples/speech.pcm.",
};

// The recordings one block of figures covers: one split, and one sex or any.
struct ReportGroup {
  const char* label;
  CorpusSplit split;
  bool any_sex;
  Sex sex;
  bool detailed;  // its frames and recordings go into the --details files
};

const ReportGroup report_groups[] = {
    {"held-out voice", CorpusSplit::held_out_voice, true, Sex::unknown, true},
    {"held-out files", CorpusSplit::held_out_files, true, Sex::unknown, true},
    {"held-out files female", CorpusSplit::held_out_files, false, Sex::female, false},
    {"held-out files male", CorpusSplit::held_out_files, false, Sex::male, false},
    {"held-out files sex unknown", CorpusSplit::held_out_files, false, Sex::unknown, false},
};

// The --details files, open for writing.
struct DetailFiles {
  std::FILE* frames;
  std::FILE* recordings;
};

// tables: in, the table set coded with; samples: in, 16-bit values; rate, vad:
// in, the coding mode. Returns the decoded speech, rounded to 16 bits, one frame
// per whole input frame.
std::vector<double> encode_and_decode(const TableSet& tables, const std::vector<double>& samples, int rate, bool vad) {
  EncoderChannel encoder;
  init_encoder_channel(encoder, rate, vad ? 1 : 0);
  encoder.tables = &tables;
  const std::size_t frames = samples.size() / frame_length;
  std::vector<uint8_t> stream(frames * coded_frame_bytes);
  for (std::size_t f = 0; f < frames; ++f) {
    double frame[frame_length];
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length), frame_length, frame);
    encode_frame(encoder, frame, &stream[f * coded_frame_bytes]);
  }

  DecoderChannel decoder;
  init_decoder_channel(decoder);
  decoder.tables = &tables;
  std::vector<double> decoded(frames * frame_length);
  uint8_t coded[coded_frame_bytes] = {};  // bytes past a short frame keep older values, as when reading a file
  for (std::size_t f = 0; f < frames; ++f) {
    const uint8_t* next = &stream[f * coded_frame_bytes];
    std::memcpy(coded, next, static_cast<std::size_t>(coded_frame_length(next[0])));
    double out[frame_length];
    decode_frame(decoder, out, coded, 0);
    for (int n = 0; n < frame_length; ++n)
      decoded[f * frame_length + static_cast<std::size_t>(n)] = round_to_pcm(out[n]);
  }
  return decoded;
}

struct SnrStats {
  long long segments = 0;
  double sum_db = 0.0;
};

// input, decoded: in, a recording and its decoded speech. Returns the clamped
// SNR of each segment in dB, in the order of the segments.
std::vector<double> segment_snr_db(const std::vector<double>& input, const std::vector<double>& decoded) {
  std::vector<double> segments;
  const std::vector<bool> active = active_speech_frames(input);
  for (std::size_t f = 0; f < active.size(); ++f) {
    const std::size_t start = f * frame_length;
    if (!active[f] || start + codec_delay + frame_length > decoded.size()) continue;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t n = start; n < start + frame_length; ++n) {
      const double error = input[n] - decoded[n + codec_delay];
      signal += input[n] * input[n];
      noise += error * error;
    }
    const double snr = noise > 0.0 ? 10.0 * std::log10(signal / noise) : snr_ceiling_db;
    segments.push_back(std::clamp(snr, snr_floor_db, snr_ceiling_db));
  }
  return segments;
}

// stats: in/out; segments_db: in, segment SNRs in dB, added in their order.
void add_segments(SnrStats& stats, const std::vector<double>& segments_db) {
  for (const double snr : segments_db) {
    stats.sum_db += snr;
    ++stats.segments;
  }
}

double mean_snr_db(const SnrStats& stats) {
  return stats.segments > 0 ? stats.sum_db / static_cast<double>(stats.segments) : 0.0;
}

struct Mode {
  const char* label;
  int rate;
  bool vad;
};

const Mode modes[] = {
    {"6.3 kbit/s", rate_63, false},
    {"6.3 kbit/s -vad", rate_63, true},
    {"5.3 kbit/s", rate_53, false},
    {"5.3 kbit/s -vad", rate_53, true},
};
constexpr std::size_t mode_count = std::size(modes);

void print_figure(const std::string& label, double value, int decimals) {
  std::printf("%s\t%.*f\n", label.c_str(), decimals, value);
}

// details: in/out, the open --details files; the remaining parameters: in, the
// figures of one recording of the group labelled label.
void write_recording_details(const DetailFiles& details, const std::string& label, const Recording& recording,
                             const DistortionStats& distortion, long long segments,
                             const std::array<double, mode_count>& snr_db) {
  std::fprintf(details.recordings, "%s\t%s\t%.2f\t%lld\t%.3f\t%lld", label.c_str(), recording.name.c_str(),
               static_cast<double>(recording.samples.size()) / sample_rate, distortion.frames,
               mean_distortion_db(distortion), segments);
  for (const double snr : snr_db) {
    if (segments > 0) {
      std::fprintf(details.recordings, "\t%.2f", snr);
    } else {
      std::fprintf(details.recordings, "\t-");
    }
  }
  std::fprintf(details.recordings, "\n");
}

// tables: in, the set coded with; label: in, the group's name; recordings: in;
// details: in/out, the open --details files, or null to write none. Prints the
// group's figures.
void print_group_figures(const TableSet& tables, const std::string& label,
                         const std::vector<const Recording*>& recordings, const DetailFiles* details) {
  long long samples = 0;
  DistortionStats distortion;
  std::vector<DistortionStats> recording_distortion(recordings.size());
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    samples += static_cast<long long>(recordings[r]->samples.size());
    for (const FrameDistortion& frame : lsp_frame_distortions(analyse_lsp_track(*recordings[r]), tables)) {
      add_distortion(distortion, frame.db);
      add_distortion(recording_distortion[r], frame.db);
      if (details != nullptr)
        std::fprintf(details->frames, "%s\t%s\t%zu\t%.4f\n", label.c_str(), recordings[r]->name.c_str(), frame.frame,
                     frame.db);
    }
  }
  print_figure(label + ": recordings", static_cast<double>(recordings.size()), 0);
  print_figure(label + ": speech (s)", static_cast<double>(samples) / sample_rate, 1);
  print_figure(label + ": active frames", static_cast<double>(distortion.frames), 0);
  print_figure(label + ": LSP SD mean (dB)", mean_distortion_db(distortion), 3);
  print_figure(label + ": LSP SD 2-4 dB (% frames)", outlier_percent(distortion), 2);
  print_figure(label + ": LSP SD > 4 dB (% frames)", severe_percent(distortion), 3);
  std::vector<long long> recording_segments(recordings.size());
  std::vector<std::array<double, mode_count>> recording_snr(recordings.size());
  for (std::size_t m = 0; m < mode_count; ++m) {
    SnrStats snr;
    MelDistortionStats mcd;
    for (std::size_t r = 0; r < recordings.size(); ++r) {
      const Recording& recording = *recordings[r];
      const std::vector<double> decoded = encode_and_decode(tables, recording.samples, modes[m].rate, modes[m].vad);
      const std::vector<double> segments = segment_snr_db(recording.samples, decoded);
      add_segments(snr, segments);
      SnrStats own;
      add_segments(own, segments);
      recording_segments[r] = own.segments;
      recording_snr[r][m] = mean_snr_db(own);
      add_mel_cepstral_distortion(mcd, recording.samples, decoded, codec_delay);
    }
    print_figure(label + ": segSNR " + modes[m].label + " (dB)", mean_snr_db(snr), 2);
    print_figure(label + ": MCD " + modes[m].label + " (dB)", mean_mcd_db(mcd), 3);
  }
  if (details == nullptr) return;
  for (std::size_t r = 0; r < recordings.size(); ++r)
    write_recording_details(*details, label, *recordings[r], recording_distortion[r], recording_segments[r],
                            recording_snr[r]);
}

// dir: in, an existing folder; name: in. Opens dir/name for writing with the
// header line; null (and a message) when it cannot be created.
std::FILE* open_detail_file(const std::string& dir, const char* name, const char* header) {
  const std::string path = dir + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "quality_report: can't create %s\n", path.c_str());
    return nullptr;
  }
  std::fprintf(file, "# %s\n", header);
  return file;
}

// file: in, an open --details file. Closes it; false if anything failed to be written.
bool close_detail_file(std::FILE* file) {
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tables_path = nullptr;
  const char* details_dir = nullptr;
  int first = 1;
  for (; first + 1 < argc; first += 2) {
    if (std::strcmp(argv[first], "--tables") == 0) {
      tables_path = argv[first + 1];
    } else if (std::strcmp(argv[first], "--details") == 0) {
      details_dir = argv[first + 1];
    } else {
      break;
    }
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: quality_report [--tables FILE] [--details DIR] <cache dir> <sample.pcm>\n");
    return 1;
  }
  const bool with_details = details_dir != nullptr;
  const char* const cache_dir = argv[first];
  const char* const sample_path = argv[first + 1];
  TableSet tables = compiled_table_set();
  if (tables_path != nullptr) {
    std::string message;
    if (!load_table_set(tables_path, tables, message)) {
      std::fprintf(stderr, "quality_report: %s\n", message.c_str());
      return 1;
    }
  }
  DetailFiles details{};
  if (with_details) {
    std::string header = "group\trecording\tspeech (s)\tactive frames\tLSP SD mean (dB)\tsegSNR segments";
    for (const Mode& mode : modes) header += std::string("\tsegSNR ") + mode.label + " (dB)";
    details.frames = open_detail_file(details_dir, "lsp_sd_frames.tsv", "group\trecording\tframe\tLSP SD (dB)");
    details.recordings = open_detail_file(details_dir, "recordings.tsv", header.c_str());
    if (details.frames == nullptr || details.recordings == nullptr) return 1;
  }
  const std::vector<Recording> recordings = load_corpus(cache_dir, CorpusPart::validation);
  Recording sample;
  sample.name = sample_path;
  read_pcm_file(sample_path, sample.samples);
  if (recordings.empty() || sample.samples.empty()) {
    std::fprintf(stderr, "quality_report: no held-out recordings or no sample\n");
    return 1;
  }
  for (const char* line : definitions) std::printf("# %s\n", line);

  const DetailFiles* const group_details = with_details ? &details : nullptr;
  for (const ReportGroup& group : report_groups) {
    std::vector<const Recording*> members;
    for (const Recording& recording : recordings)
      if (recording.split == group.split && (group.any_sex || recording.sex == group.sex))
        members.push_back(&recording);
    print_group_figures(tables, group.label, members, group.detailed ? group_details : nullptr);
  }
  print_group_figures(tables, "sample", {&sample}, group_details);
  if (with_details) {
    const bool frames_written = close_detail_file(details.frames);
    const bool recordings_written = close_detail_file(details.recordings);
    if (!frames_written || !recordings_written) {
      std::fprintf(stderr, "quality_report: can't write the details in %s\n", details_dir);
      return 1;
    }
  }
  return 0;
}
