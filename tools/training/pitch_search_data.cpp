/*
 * Encodes recordings at both rates, captures the correlation vectors of the adaptive-codebook
 * search, and scores codebook pairs against them. The (recording, rate) jobs are spread over
 * threads, each filling its own PitchSearchData, and the parts are joined in part order, so thread
 * timing cannot change the result. In that structure subframe_start delimits each subframe's run
 * of candidates, which requires a leading 0 before the first subframe is appended. The unquantised
 * optimum from optimal_taps serves twice: as the threshold for keeping a subframe and as the
 * yardstick beside the criterion when scoring.
 */
#include "tools/training/pitch_search_data.h"

#include <algorithm>
#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/rates.h"
#include "codec/encoder/adaptive_codebook_search.h"
#include "codec/encoder/encoder_channel.h"
#include "codec/encoder/encoder_pipeline.h"
#include "tools/training/parallel_parts.h"
#include "tools/training/symmetric_solve.h"

namespace g7231::tools {
namespace {

constexpr std::size_t rate_count = 2;            // 6.3 and 5.3 kbit/s
constexpr int energy_first = pitch_row_squares;  // 0.5 <Fi, Fi>
constexpr int cross_first = pitch_row_products;  // <Fi, Fj> in row pair order

// Diagonal load of a singular system: first relative to the trace, growing tenfold per retry.
constexpr double first_load = 1e-12;
constexpr double load_growth = 10.0;
constexpr int load_attempts = 12;

// Appends the traced subframes of one frame of a recording of the given weight to data.
void keep_frame(const AdaptiveSearchTrace& trace, double min_optimum, float weight, PitchSearchData& data) {
  for (int s = 0; s < subframe_count; ++s) {
    // The caller zeroes the counts before each frame, so 0 means nothing was traced here; such a
    // subframe is not counted as seen either.
    if (trace.candidates[s] == 0) continue;
    ++data.subframes_seen;
    double best = 0.0;
    for (int k = 0; k < trace.candidates[s]; ++k) {
      double taps[pitch_taps];
      best = std::max(best, optimal_taps(trace.corr[s][k], taps));
    }
    // One strong candidate keeps the whole subframe, weak candidates included, because scoring has
    // to choose among the same lags as the search did.
    if (best < min_optimum) continue;
    for (int k = 0; k < trace.candidates[s]; ++k) {
      PitchCandidate c;
      for (int e = 0; e < pitch_gain_row_length; ++e) c.corr[e] = static_cast<float>(trace.corr[s][k][e]);
      c.book = static_cast<int16_t>(trace.book_size[s][k] == pitch_cb85_rows ? 0 : 1);
      c.rows = static_cast<int16_t>(trace.searched_rows[s][k]);
      data.candidates.push_back(c);
    }
    // Pushed after the candidates, so it is this subframe's end and the next one's start;
    // subframe_start stays one entry longer than weight.
    data.subframe_start.push_back(static_cast<int>(data.candidates.size()));
    data.weight.push_back(weight);
  }
}

// Encodes recording at rate from a freshly initialised encoder coding with
// tables, appending the kept subframes to data.
void collect_recording(const Recording& recording, int rate, const TableSet& tables, double min_optimum,
                       PitchSearchData& data) {
  AdaptiveSearchTrace trace;
  EncoderChannel channel;
  init_encoder_channel(channel, rate, 0);
  channel.tables = &tables;
  // Integer division drops a trailing partial frame.
  const std::size_t frames = recording.samples.size() / frame_length;
  for (std::size_t f = 0; f < frames; ++f) {
    double frame[frame_length];
    std::copy_n(recording.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length), frame_length, frame);
    uint8_t coded[coded_frame_bytes];
    // The trace is reused for every frame; without this reset, a subframe left untraced would be
    // kept again with the previous frame's count.
    std::fill(trace.candidates, trace.candidates + subframe_count, 0);
    encode_frame(channel, frame, coded, trace);
    keep_frame(trace, min_optimum, static_cast<float>(recording.weight), data);
  }
}

}  // namespace

PitchSearchData collect_pitch_search_data(const std::vector<Recording>& recordings, const TableSet& tables,
                                          double min_optimum) {
  // The jobs: every recording at 6.3, then every recording at 5.3 kbit/s.
  const std::size_t jobs = rate_count * recordings.size();
  // With 3 recordings, jobs 0..2 run at 6.3 and jobs 3..5 at 5.3 kbit/s; job 4 is recording 1 at
  // 5.3.
  auto job_rate = [&](std::size_t job) { return job < recordings.size() ? rate_63 : rate_53; };
  auto job_recording = [&](std::size_t job) -> const Recording& { return recordings[job % recordings.size()]; };
  std::vector<PitchSearchData> parts(training_parts);
  run_in_parts(jobs, [&](int p, std::size_t begin, std::size_t end) {
    // Each thread writes only to its own element, so no lock is needed.
    PitchSearchData& part = parts[static_cast<std::size_t>(p)];
    std::size_t frames = 0;
    for (std::size_t job = begin; job < end; ++job) frames += job_recording(job).samples.size() / frame_length;
    // At most every subframe, each with all its candidates.
    part.subframe_start.reserve(subframe_count * frames + 1);
    part.weight.reserve(subframe_count * frames);
    part.candidates.reserve(subframe_count * max_pitch_candidates * frames);
    part.subframe_start.push_back(0);
    part.subframes_seen = 0;
    for (std::size_t job = begin; job < end; ++job)
      collect_recording(job_recording(job), job_rate(job), tables, min_optimum, part);
  });
  PitchSearchData data;
  std::size_t subframes = 0;
  std::size_t candidates = 0;
  for (const PitchSearchData& part : parts) {
    subframes += part.weight.size();
    candidates += part.candidates.size();
  }
  data.subframe_start.reserve(subframes + 1);
  data.weight.reserve(subframes);
  data.candidates.reserve(candidates);
  data.subframe_start.push_back(0);
  data.subframes_seen = 0;
  for (PitchSearchData& part : parts) {
    // Taken before this part's candidates are appended, to turn its local indices into global
    // ones. With 7 candidates already joined, local starts 0, 3, 5 append 10 and 12; the local 0
    // is skipped because the previous end already marks that place.
    const int offset = static_cast<int>(data.candidates.size());
    for (std::size_t s = 1; s < part.subframe_start.size(); ++s)
      data.subframe_start.push_back(offset + part.subframe_start[s]);
    data.candidates.insert(data.candidates.end(), part.candidates.begin(), part.candidates.end());
    data.weight.insert(data.weight.end(), part.weight.begin(), part.weight.end());
    data.subframes_seen += part.subframes_seen;
    // Frees the part's memory before the next one is copied.
    part = PitchSearchData{};
  }
  return data;
}

double optimal_taps(const double sums[pitch_gain_row_length], double taps[pitch_taps]) {
  double r[max_system_size][max_system_size];
  double trace = 0.0;
  for (int i = 0; i < pitch_taps; ++i) {
    // The sums hold half of each diagonal term, hence the factor 2; the cross terms below are
    // stored whole and mirrored into both triangles.
    r[i][i] = 2.0 * sums[energy_first + i];
    trace += r[i][i];
  }
  for (int p = 0; p < 10; ++p) {
    r[pitch_tap_pairs[p][0]][pitch_tap_pairs[p][1]] = sums[cross_first + p];
    r[pitch_tap_pairs[p][1]][pitch_tap_pairs[p][0]] = sums[cross_first + p];
  }
  std::fill(taps, taps + pitch_taps, 0.0);
  // Written as a negation so that a NaN trace also returns here, with zero taps.
  if (!(trace > 0.0)) return 0.0;
  double load = 0.0;
  for (int attempt = 0; attempt < load_attempts; ++attempt) {
    if (solve_symmetric(r, sums, pitch_taps, load, first_load * trace, taps)) {
      // With R g = d the maximum g.d - 0.5 g'Rg is 0.5 g.d (approximately, when loaded).
      return 0.5 * dot_product(taps, sums, pitch_taps);
    }
    // The first attempt is unloaded; the retries use 1e-12, 1e-11 and so on up to 1e-2 times the
    // trace, which keeps the load in proportion to the size of the sums.
    load = load == 0.0 ? first_load * trace : load * load_growth;
  }
  // No load gave a solution. Callers read 0.0 as no gain: updated_taps, for one, re-seeds such a
  // row.
  return 0.0;
}

PitchSearchScore score_pitch_search(const PitchSearchData& data, const PitchBookView& books) {
  PitchSearchScore score{0.0, 0.0, 0};
  // Needs the leading 0 in subframe_start; on an empty vector the unsigned subtraction would wrap
  // around.
  const std::size_t subframes = data.subframe_start.size() - 1;
  double weight = 0.0;
  for (std::size_t s = 0; s < subframes; ++s) {
    double best = 0.0;
    double optimum = 0.0;
    for (int c = data.subframe_start[s]; c < data.subframe_start[s + 1]; ++c) {
      const PitchCandidate& candidate = data.candidates[static_cast<std::size_t>(c)];
      double corr[pitch_gain_row_length];
      std::copy(candidate.corr, candidate.corr + pitch_gain_row_length, corr);
      const double* rows = candidate.book == 0 ? books.cb85 : books.cb170;
      // Only the rows the trace recorded as searched compete, so a search restricted by taming
      // stays restricted with the new books.
      for (int j = 0; j < candidate.rows; ++j)
        best = std::max(best, dot_product(corr, rows + j * pitch_gain_row_length, pitch_gain_row_length));
      double taps[pitch_taps];
      // Maximised separately from best, so the two values may come from different candidates of
      // the subframe.
      optimum = std::max(optimum, optimal_taps(corr, taps));
    }
    score.criterion += data.weight[s] * best;
    score.optimum += data.weight[s] * optimum;
    weight += data.weight[s];
  }
  score.subframes = static_cast<long>(subframes);
  // Weighted means: bests of 100 and 200 with weights 1 and 3 give 700 / 4 = 175. Without any
  // weight both stay 0.0 instead of becoming NaN.
  if (weight > 0.0) {
    score.criterion /= weight;
    score.optimum /= weight;
  }
  return score;
}

}  // namespace g7231::tools
