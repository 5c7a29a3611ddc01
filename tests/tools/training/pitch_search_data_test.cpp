/*
 * Checks the gain-codebook training material from three sides: the best taps for one correlation
 * vector, the score of a pair of codebooks, and the collection of material from recordings. The
 * first tests build correlation vectors and codebook rows by hand, so the expected maxima follow
 * from plain algebra. The scoring test uses invented books whose row values are easy to rank. The
 * last tests run the collector on real speech and check its layout: candidates grouped by
 * subframe, and subframes grouped by rate, then by recording.
 */
#include "tools/training/pitch_search_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "codec/common/basic_ops.h"
#include "codec/table_files/compiled_table_set.h"
#include "pcm/speech_sample.h"

namespace g7231::tools {
namespace {

// Pair (i, j) with i < j stands at j(j-1)/2 + i: {1, 3} is entry 3 + 1 = 4, so it fills column 14
// of a vector or row. Both helpers below index through this table, which keeps their cross terms
// aligned.
constexpr int pairs[10][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};

// The search's correlation vector of five vectors f against target t.
void correlations(const double f[pitch_taps][subframe_length], const double t[subframe_length],
                  double corr[pitch_gain_row_length]) {
  // With p the sum of g[i] f[i], the product of this vector and a row of taps g is t·p - 0.5 p·p.
  // The half belongs to the squares only, because each cross term occurs twice in p·p.
  for (int i = 0; i < pitch_taps; ++i) {
    corr[i] = dot_product(t, f[i], subframe_length);
    corr[5 + i] = 0.5 * dot_product(f[i], f[i], subframe_length);
  }
  for (int p = 0; p < 10; ++p) corr[10 + p] = dot_product(f[pairs[p][0]], f[pairs[p][1]], subframe_length);
}

// A codebook row of the given taps.
void row_of(const double g[pitch_taps], double row[pitch_gain_row_length]) {
  // The minus signs sit in the row and the factor 0.5 in the correlation vector, so a plain dot
  // product of the two gives the criterion.
  for (int i = 0; i < pitch_taps; ++i) {
    row[i] = g[i];
    row[5 + i] = -g[i] * g[i];
  }
  for (int p = 0; p < 10; ++p) row[10 + p] = -g[pairs[p][0]] * g[pairs[p][1]];
}

TEST(PitchSearchData, OptimalTapsRecoverAnExactPrediction) {
  // The fixed seed gives the same vectors on every run. Random vectors are practically sure to be
  // independent, so just one set of taps reaches the maximum and the taps can be compared one by
  // one.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> sample(-1000.0, 1000.0);
  double f[pitch_taps][subframe_length];
  for (auto& v : f)
    for (double& x : v) x = sample(random);
  const double g[pitch_taps] = {0.1, -0.3, 0.9, 0.2, -0.05};
  double t[subframe_length] = {};
  for (int i = 0; i < pitch_taps; ++i)
    for (int n = 0; n < subframe_length; ++n) t[n] += g[i] * f[i][n];
  double corr[pitch_gain_row_length];
  correlations(f, t, corr);

  double taps[pitch_taps];
  const double value = optimal_taps(corr, taps);
  for (int i = 0; i < pitch_taps; ++i) EXPECT_NEAR(taps[i], g[i], 1e-9);
  // With p = t the criterion is t·t - 0.5 t·t, half the energy of the target. The tolerance scales
  // with the energy because the samples reach 1000.
  const double energy = dot_product(t, t, subframe_length);
  EXPECT_NEAR(value, 0.5 * energy, 1e-9 * energy);
  // The search's criterion of the row holding these taps is the same maximum.
  double row[pitch_gain_row_length];
  row_of(taps, row);
  EXPECT_NEAR(dot_product(corr, row, pitch_gain_row_length), value, 1e-9 * energy);
}

TEST(PitchSearchData, OptimalTapsOfSingularSystems) {
  double f[pitch_taps][subframe_length];
  for (auto& v : f)
    for (int n = 0; n < subframe_length; ++n) v[n] = std::sin(0.3 * n) * 100.0;
  // With energy E and tap sum s the criterion is sE - 0.5 s²E, largest at s = 1 with value 0.5 E.
  // The single taps are not determined, so only their sum is checked.
  double corr[pitch_gain_row_length];
  correlations(f, f[0], corr);  // five equal vectors: any taps summing to 1 predict exactly
  double taps[pitch_taps];
  const double energy = dot_product(f[0], f[0], subframe_length);
  EXPECT_NEAR(optimal_taps(corr, taps), 0.5 * energy, 1e-6 * energy);
  EXPECT_NEAR(taps[0] + taps[1] + taps[2] + taps[3] + taps[4], 1.0, 1e-6);

  // Without any energy the taps must be exactly zero; a NaN from a division by zero would fail
  // these comparisons.
  const double zero[pitch_gain_row_length] = {};
  EXPECT_EQ(optimal_taps(zero, taps), 0.0);
  for (double t : taps) EXPECT_EQ(t, 0.0);
}

TEST(PitchSearchData, ScoresOnlyTheSearchedRows) {
  // Row j of the 85-row book is worth j, row j of the 170-row book 0.4 j, for
  // a vector whose only entry is corr[0] = 1.
  std::vector<double> cb85(pitch_cb85_rows * pitch_gain_row_length, 0.0);
  std::vector<double> cb170(pitch_cb170_rows * pitch_gain_row_length, 0.0);
  for (int j = 0; j < pitch_cb85_rows; ++j) cb85[static_cast<std::size_t>(j * pitch_gain_row_length)] = j;
  for (int j = 0; j < pitch_cb170_rows; ++j) cb170[static_cast<std::size_t>(j * pitch_gain_row_length)] = 0.4 * j;
  PitchSearchData data;
  PitchCandidate restricted85{{1.0f}, 0, 2};   // rows 0 and 1: best 1.0
  PitchCandidate restricted170{{1.0f}, 1, 3};  // rows 0 to 2: best 0.8
  PitchCandidate negative{{-1.0f}, 1, 170};    // no row above 0.0: row 0
  data.candidates = {restricted85, restricted170, negative};
  // One entry more than there are subframes: subframe s owns the candidates from subframe_start[s]
  // up to, not including, subframe_start[s + 1]. Subframe 0 has the first two and takes the
  // better, 1.0 over 0.8; subframe 1 has the negative one.
  data.subframe_start = {0, 2, 3};
  data.weight = {1.0f, 3.0f};
  data.subframes_seen = 2;
  const PitchSearchScore score = score_pitch_search(data, {cb85.data(), cb170.data()});
  EXPECT_EQ(score.subframes, 2);
  EXPECT_DOUBLE_EQ(score.criterion, 0.25);  // (1 * 1.0 + 3 * 0.0) / 4
  EXPECT_EQ(score.optimum, 0.0);            // no energies: nothing to predict
}

TEST(PitchSearchData, CollectsEverySubframeOfBothRates) {
  std::vector<Recording> recordings = {{"speech", speech_sample()}};
  recordings[0].weight = 0.5;
  // The integer division drops a partial last frame.
  const int frames = static_cast<int>(recordings[0].samples.size()) / frame_length;
  const PitchSearchData data = collect_pitch_search_data(recordings, compiled_table_set(), 0.0);
  const int per_rate = frames * subframe_count;
  ASSERT_EQ(data.subframes_seen, 2 * per_rate);
  ASSERT_EQ(static_cast<int>(data.subframe_start.size()), 2 * per_rate + 1);
  EXPECT_EQ(data.weight, std::vector<float>(static_cast<std::size_t>(2 * per_rate), 0.5f));
  int cb85_candidates = 0;
  for (int s = 0; s < 2 * per_rate; ++s) {
    const int first = data.subframe_start[static_cast<std::size_t>(s)];
    const int count = data.subframe_start[static_cast<std::size_t>(s) + 1] - first;
    // Parity of s tells the place within a frame in both halves, as long as per_rate is even.
    ASSERT_EQ(count, s % 2 == 0 ? 3 : 4) << "subframe " << s;
    for (int c = first; c < first + count; ++c) {
      const PitchCandidate& candidate = data.candidates[static_cast<std::size_t>(c)];
      const bool low_rate = s >= per_rate;
      // The 85-row book (0) may appear only in the first half, the higher rate; the lower rate
      // uses the 170-row book throughout.
      EXPECT_TRUE(candidate.book == 1 || !low_rate) << "subframe " << s;
      const int size = candidate.book == 0 ? pitch_cb85_rows : pitch_cb170_rows;
      const int fewest = candidate.book == 0 ? 51 : 93;
      EXPECT_GE(candidate.rows, fewest);
      EXPECT_LE(candidate.rows, size);
      if (candidate.book == 0) ++cb85_candidates;
    }
  }
  // Without a candidate of the 85-row book the checks on it above would pass untested.
  EXPECT_GT(cb85_candidates, 0);
}

// Compares the candidates byte by byte, so even a difference in the last bit counts. The sizes are
// compared first, which keeps the loop inside b.
bool same_material(const PitchSearchData& a, const PitchSearchData& b) {
  if (a.subframe_start != b.subframe_start || a.weight != b.weight || a.candidates.size() != b.candidates.size())
    return false;
  for (std::size_t c = 0; c < a.candidates.size(); ++c)
    if (std::memcmp(&a.candidates[c], &b.candidates[c], sizeof a.candidates[c]) != 0) return false;
  return true;
}

// The material comes from the encoder coding with the given tables: other
// gain books shape another excitation history. The recordings are coded side
// by side, yet the material is the same on every run and its subframes keep
// the order of the recordings.
TEST(PitchSearchData, FollowsTheCodingTablesAndTheOrderOfTheRecordings) {
  const std::vector<double> speech = speech_sample();
  // The cut lies on a frame boundary, so both parts keep whole frames; the sample must hold at
  // least 40 of them.
  const std::vector<Recording> first_half = {
      {"first half", std::vector<double>(speech.begin(), speech.begin() + 40 * frame_length)}};
  const std::vector<Recording> second_half = {
      {"second half", std::vector<double>(speech.begin() + 40 * frame_length, speech.end())}};
  const std::vector<Recording> both = {first_half[0], second_half[0]};
  const PitchSearchData data = collect_pitch_search_data(both, compiled_table_set(), 0.0);
  EXPECT_TRUE(same_material(collect_pitch_search_data(both, compiled_table_set(), 0.0), data));

  const PitchSearchData a = collect_pitch_search_data(first_half, compiled_table_set(), 0.0);
  const PitchSearchData b = collect_pitch_search_data(second_half, compiled_table_set(), 0.0);
  // 6.3 kbit/s subframes of both recordings, then 5.3 kbit/s of both.
  const std::size_t half_a = a.weight.size() / 2;
  const std::size_t half_b = b.weight.size() / 2;
  ASSERT_EQ(data.weight.size(), 2 * (half_a + half_b));
  // Takes the correlations of the first candidate of subframe s only.
  auto candidates_of = [](const PitchSearchData& d, std::size_t s) {
    return std::vector<float>(d.candidates[static_cast<std::size_t>(d.subframe_start[s])].corr,
                              d.candidates[static_cast<std::size_t>(d.subframe_start[s])].corr + pitch_gain_row_length);
  };
  // The order is a at 6.3, b at 6.3, a at 5.3, b at 5.3. Entry half_a is therefore b's first
  // subframe, and half_a + half_b is a's first at the lower rate, which stands at half_a in a's
  // own material. Both must match a recording coded alone.
  EXPECT_EQ(candidates_of(data, half_a), candidates_of(b, 0));
  EXPECT_EQ(candidates_of(data, half_a + half_b), candidates_of(a, half_a));

  TableSet weak = compiled_table_set();
  for (auto& row : weak.pitch_gain_cb85)
    for (double& v : row) v *= 0.5;
  for (auto& row : weak.pitch_gain_cb170)
    for (double& v : row) v *= 0.5;
  // The set also holds rearranged copies of the gain books, which must be derived again after the
  // books change.
  derive_table_layouts(weak);
  EXPECT_FALSE(same_material(collect_pitch_search_data(both, weak, 0.0), data));
}

}  // namespace
}  // namespace g7231::tools
