#include "tools/training/pitch_search_data.h"

#include <algorithm>
#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/rates.h"
#include "codec/encoder/adaptive_codebook_search.h"
#include "codec/encoder/encoder_channel.h"
#include "codec/encoder/encoder_pipeline.h"

namespace g7231::training {
namespace {

constexpr std::size_t rate_count = 2;  // 6.3 and 5.3 kbit/s
constexpr int energy_first = 5;  // 0.5 <Fi, Fi>
constexpr int cross_first = 10;  // <Fi, Fj> in row pair order
constexpr int tap_pairs[10][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};

// Diagonal load of a singular system: first relative to the trace, growing tenfold per retry.
constexpr double first_load = 1e-12;
constexpr double load_growth = 10.0;
constexpr int load_attempts = 12;

// Appends the traced subframes of one frame to data.
void keep_frame(const AdaptiveSearchTrace& trace, double min_optimum, PitchSearchData& data) {
  for (int s = 0; s < subframe_count; ++s) {
    if (trace.candidates[s] == 0) continue;
    ++data.subframes_seen;
    double best = 0.0;
    for (int k = 0; k < trace.candidates[s]; ++k) {
      double taps[pitch_taps];
      best = std::max(best, optimal_taps(trace.corr[s][k], taps));
    }
    if (best < min_optimum) continue;
    for (int k = 0; k < trace.candidates[s]; ++k) {
      PitchCandidate c;
      for (int e = 0; e < pitch_gain_row_length; ++e) c.corr[e] = static_cast<float>(trace.corr[s][k][e]);
      c.book = static_cast<int16_t>(trace.book_size[s][k] == pitch_cb85_rows ? 0 : 1);
      c.rows = static_cast<int16_t>(trace.searched_rows[s][k]);
      data.candidates.push_back(c);
    }
    data.subframe_start.push_back(static_cast<int>(data.candidates.size()));
  }
}

}  // namespace

PitchSearchData collect_pitch_search_data(const std::vector<Recording>& recordings, double min_optimum) {
  PitchSearchData data;
  std::size_t total_frames = 0;
  for (const Recording& recording : recordings) total_frames += recording.samples.size() / frame_length;
  // At most every subframe of both rates, each with all its candidates.
  data.subframe_start.reserve(rate_count * subframe_count * total_frames + 1);
  data.candidates.reserve(rate_count * subframe_count * max_pitch_candidates * total_frames);
  data.subframe_start.push_back(0);
  data.subframes_seen = 0;
  AdaptiveSearchTrace trace;
  for (int rate : {rate_63, rate_53}) {
    for (const Recording& recording : recordings) {
      EncoderChannel channel;
      init_encoder_channel(channel, rate, 0);
      channel.adaptive_search_trace = &trace;
      const std::size_t frames = recording.samples.size() / frame_length;
      for (std::size_t f = 0; f < frames; ++f) {
        double frame[frame_length];
        std::copy_n(recording.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length), frame_length, frame);
        uint8_t coded[coded_frame_bytes];
        std::fill(trace.candidates, trace.candidates + subframe_count, 0);
        encode_frame(channel, frame, coded);
        keep_frame(trace, min_optimum, data);
      }
    }
  }
  return data;
}

double optimal_taps(const double sums[pitch_gain_row_length], double taps[pitch_taps]) {
  double r[pitch_taps][pitch_taps];
  double trace = 0.0;
  for (int i = 0; i < pitch_taps; ++i) {
    r[i][i] = 2.0 * sums[energy_first + i];
    trace += r[i][i];
  }
  for (int p = 0; p < 10; ++p) {
    r[tap_pairs[p][0]][tap_pairs[p][1]] = sums[cross_first + p];
    r[tap_pairs[p][1]][tap_pairs[p][0]] = sums[cross_first + p];
  }
  std::fill(taps, taps + pitch_taps, 0.0);
  if (!(trace > 0.0)) return 0.0;
  double load = 0.0;
  for (int attempt = 0; attempt < load_attempts; ++attempt) {
    // Cholesky factor L of R + load I, then L L' g = d.
    double l[pitch_taps][pitch_taps] = {};
    bool definite = true;
    for (int i = 0; i < pitch_taps && definite; ++i) {
      for (int j = 0; j <= i; ++j) {
        double v = r[i][j] + (i == j ? load : 0.0);
        for (int k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
        if (i == j) {
          if (!(v > first_load * trace)) {
            definite = false;
            break;
          }
          l[i][i] = std::sqrt(v);
        } else {
          l[i][j] = v / l[j][j];
        }
      }
    }
    if (definite) {
      double y[pitch_taps];
      for (int i = 0; i < pitch_taps; ++i) {
        double v = sums[i];
        for (int k = 0; k < i; ++k) v -= l[i][k] * y[k];
        y[i] = v / l[i][i];
      }
      for (int i = pitch_taps - 1; i >= 0; --i) {
        double v = y[i];
        for (int k = i + 1; k < pitch_taps; ++k) v -= l[k][i] * taps[k];
        taps[i] = v / l[i][i];
      }
      // With R g = d the maximum g.d - 0.5 g'Rg is 0.5 g.d (approximately, when loaded).
      return 0.5 * dot_product(taps, sums, pitch_taps);
    }
    load = load == 0.0 ? first_load * trace : load * load_growth;
  }
  return 0.0;
}

PitchSearchScore score_pitch_search(const PitchSearchData& data, const PitchBookView& books) {
  PitchSearchScore score{0.0, 0.0, 0};
  const std::size_t subframes = data.subframe_start.size() - 1;
  for (std::size_t s = 0; s < subframes; ++s) {
    double best = 0.0;
    double optimum = 0.0;
    for (int c = data.subframe_start[s]; c < data.subframe_start[s + 1]; ++c) {
      const PitchCandidate& candidate = data.candidates[static_cast<std::size_t>(c)];
      double corr[pitch_gain_row_length];
      std::copy(candidate.corr, candidate.corr + pitch_gain_row_length, corr);
      const double* rows = candidate.book == 0 ? books.cb85 : books.cb170;
      for (int j = 0; j < candidate.rows; ++j)
        best = std::max(best, dot_product(corr, rows + j * pitch_gain_row_length, pitch_gain_row_length));
      double taps[pitch_taps];
      optimum = std::max(optimum, optimal_taps(corr, taps));
    }
    score.criterion += best;
    score.optimum += optimum;
  }
  score.subframes = static_cast<long>(subframes);
  if (subframes > 0) {
    score.criterion /= static_cast<double>(subframes);
    score.optimum /= static_cast<double>(subframes);
  }
  return score;
}

}  // namespace g7231::training
