// Measures the coding quality of the codec as built, that is with the tables it
// was compiled with, on the held-out recordings of the speech corpus (split by
// held-out voice, held-out files and sex) and on the shipped speech sample: LSP
// spectral distortion, and the segmental SNR and mel-cepstral distortion of the
// decoded speech at both rates, with and without silence compression.
//
// Usage: quality_report <cache dir> <sample.pcm>
//
// Prints the definitions of the figures as lines starting with '#', then one
// figure per line as "<label><TAB><value>" (bench/quality sets the figures of
// two builds side by side). Converted audio is kept in the cache dir.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/common/bitstream.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/common/pcm_samples.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/tables/lsp_tables.h"
#include "tools/quality/mel_cepstral_distortion.h"
#include "tools/training/envelope_distortion.h"
#include "tools/training/lsp_training.h"
#include "tools/training/speech_activity.h"
#include "tools/training/speech_corpus.h"

namespace {

using namespace g7231;
using namespace g7231::training;
using namespace g7231::quality;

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
  "Splits: the corpus of tools/training/speech_corpus.h. 'held-out voice': every recording of the",
  "  voice never trained on (asterisk-core-sounds-fr-wav, fr_CA June, female). 'held-out files':",
  "  every tenth file of each collection of the other voices (each asterisk-core-sounds package",
  "  on its own; klettres-data and ktuberling-data together), then by the sex the folder names",
  "  give: female (en_US and es_MX Allison, ru_RU IvrvoiceRU), male (it_IT Carlo), unknown (the",
  "  game packages: the validation files the committed tables were first measured on).",
  "  'sample': samples/speech.pcm.",
};

// The recordings one block of figures covers: one split, and one sex or any.
struct ReportGroup {
  const char* label;
  CorpusSplit split;
  bool any_sex;
  Sex sex;
};

const ReportGroup report_groups[] = {
    {"held-out voice", CorpusSplit::held_out_voice, true, Sex::unknown},
    {"held-out files", CorpusSplit::held_out_files, true, Sex::unknown},
    {"held-out files female", CorpusSplit::held_out_files, false, Sex::female},
    {"held-out files male", CorpusSplit::held_out_files, false, Sex::male},
    {"held-out files sex unknown", CorpusSplit::held_out_files, false, Sex::unknown},
};

// samples: in, 16-bit values; rate, vad: in, the coding mode. Returns the
// decoded speech, rounded to 16 bits, one frame per whole input frame.
std::vector<double> encode_and_decode(const std::vector<double>& samples, int rate, bool vad) {
  EncoderChannel encoder;
  init_encoder_channel(encoder, rate, vad ? 1 : 0);
  const std::size_t frames = samples.size() / frame_length;
  std::vector<uint8_t> stream(frames * coded_frame_bytes);
  for (std::size_t f = 0; f < frames; ++f) {
    double frame[frame_length];
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length), frame_length, frame);
    encode_frame(encoder, frame, &stream[f * coded_frame_bytes]);
  }

  DecoderChannel decoder;
  init_decoder_channel(decoder);
  std::vector<double> decoded(frames * frame_length);
  uint8_t coded[coded_frame_bytes] = {};  // bytes past a short frame keep older values, as when reading a file
  for (std::size_t f = 0; f < frames; ++f) {
    const uint8_t* next = &stream[f * coded_frame_bytes];
    std::memcpy(coded, next, static_cast<std::size_t>(coded_frame_length(next[0])));
    double out[frame_length];
    decode_frame(decoder, out, coded, 0);
    for (int n = 0; n < frame_length; ++n) decoded[f * frame_length + static_cast<std::size_t>(n)] = round_to_pcm(out[n]);
  }
  return decoded;
}

struct SnrStats {
  long long segments = 0;
  double sum_db = 0.0;
};

// stats: in/out; input, decoded: in, a recording and its decoded speech.
void add_segmental_snr(SnrStats& stats, const std::vector<double>& input, const std::vector<double>& decoded) {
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
    stats.sum_db += std::clamp(snr, snr_floor_db, snr_ceiling_db);
    ++stats.segments;
  }
}

double mean_snr_db(const SnrStats& stats) {
  return stats.segments > 0 ? stats.sum_db / static_cast<double>(stats.segments) : 0.0;
}

// stats: in/out; recording: in. Quantises the LSP vectors of the recording's
// frames with the compiled codebooks, as the encoder without -vad does.
void add_lsp_distortion(DistortionStats& stats, const Recording& recording) {
  const LspTrack track = analyse_lsp_track(recording);
  double prev_lsp[lpc_order];
  std::copy(lsp_dc, lsp_dc + lpc_order, prev_lsp);
  for (std::size_t f = 0; f < track.lsp.size(); ++f) {
    double entering[lpc_order];
    std::copy_n(track.converted[f] ? track.lsp[f].data() : prev_lsp, lpc_order, entering);
    double work[lpc_order];
    std::copy(entering, entering + lpc_order, work);
    const int index = lsp_quantize(fastest_vector_path(), compiled_table_set(), work, prev_lsp);
    double decoded[lpc_order];
    lsp_dequantize(compiled_table_set(), decoded, prev_lsp, index, 0);
    if (track.active[f]) add_distortion(stats, envelope_distortion(entering, decoded));
    std::copy(decoded, decoded + lpc_order, prev_lsp);
  }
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

void print_figure(const std::string& label, double value, int decimals) {
  std::printf("%s\t%.*f\n", label.c_str(), decimals, value);
}

// path: in, raw 16-bit little-endian PCM. Returns its samples; empty if unreadable.
std::vector<double> read_pcm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<double> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<uint8_t>(bytes[2 * i]);
    const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }
  return samples;
}

// label: in, the group's name; recordings: in. Prints the group's figures.
void print_group_figures(const std::string& label, const std::vector<const Recording*>& recordings) {
  long long samples = 0;
  DistortionStats distortion;
  for (const Recording* recording : recordings) {
    samples += static_cast<long long>(recording->samples.size());
    add_lsp_distortion(distortion, *recording);
  }
  print_figure(label + ": recordings", static_cast<double>(recordings.size()), 0);
  print_figure(label + ": speech (s)", static_cast<double>(samples) / sample_rate, 1);
  print_figure(label + ": active frames", static_cast<double>(distortion.frames), 0);
  print_figure(label + ": LSP SD mean (dB)", mean_distortion_db(distortion), 3);
  print_figure(label + ": LSP SD 2-4 dB (% frames)", outlier_percent(distortion), 2);
  print_figure(label + ": LSP SD > 4 dB (% frames)", severe_percent(distortion), 3);
  for (const Mode& mode : modes) {
    SnrStats snr;
    MelDistortionStats mcd;
    for (const Recording* recording : recordings) {
      const std::vector<double> decoded = encode_and_decode(recording->samples, mode.rate, mode.vad);
      add_segmental_snr(snr, recording->samples, decoded);
      add_mel_cepstral_distortion(mcd, recording->samples, decoded, codec_delay);
    }
    print_figure(label + ": segSNR " + mode.label + " (dB)", mean_snr_db(snr), 2);
    print_figure(label + ": MCD " + mode.label + " (dB)", mean_mcd_db(mcd), 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quality_report <cache dir> <sample.pcm>\n");
    return 1;
  }
  const std::vector<Recording> recordings = load_corpus(argv[1], CorpusPart::validation);
  Recording sample;
  sample.samples = read_pcm(argv[2]);
  if (recordings.empty() || sample.samples.empty()) {
    std::fprintf(stderr, "quality_report: no held-out recordings or no sample\n");
    return 1;
  }
  for (const char* line : definitions) std::printf("# %s\n", line);

  for (const ReportGroup& group : report_groups) {
    std::vector<const Recording*> members;
    for (const Recording& recording : recordings)
      if (recording.split == group.split && (group.any_sex || recording.sex == group.sex)) members.push_back(&recording);
    print_group_figures(group.label, members);
  }
  print_group_figures("sample", {&sample});
  return 0;
}
