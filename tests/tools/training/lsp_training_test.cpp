#include "tools/training/lsp_training.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/lsp_tables.h"
#include "pcm/speech_sample.h"

namespace g7231::tools {
namespace {

const double* compiled_row(int band, int row) {
  return band == 0 ? lsp_cb_band0[row] : band == 1 ? lsp_cb_band1[row] : lsp_cb_band2[row];
}

// The compiled codebooks on the 1/128 grid.
LspCodebooks compiled_books() {
  LspCodebooks books;
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_band_rows; ++r) {
      LspGridRow row;
      for (int j = 0; j < lsp_band_layout[b].count; ++j) row.push_back(std::llround(compiled_row(b, r)[j] * 128.0));
      books.band[b].push_back(row);
    }
  return books;
}

TEST(LspTraining, SetBooksHoldTheCompiledValues) {
  TableSet tables{};
  set_lsp_books(tables, compiled_books());
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_band_rows; ++r)
      for (int j = 0; j < lsp_band_layout[b].count; ++j)
        ASSERT_EQ(lsp_band_row(tables, b, r)[j], compiled_row(b, r)[j]) << "band " << b << " row " << r;
}

// A plan small enough for a short recording: both initialisations, and
// passes that end on their gain.
constexpr LspTrainingPlan test_plan{8, 0.001, 3, 0.5, 2};

std::vector<LspTrack> sample_tracks() { return {analyse_lsp_track(Recording{"speech sample", speech_sample()})}; }

TableSet tables_with(const LspCodebooks& books) {
  TableSet tables = compiled_table_set();
  set_lsp_books(tables, books);
  return tables;
}

double mean_distortion(const std::vector<LspTrack>& tracks, const LspCodebooks& books) {
  return mean_distortion_db(lsp_distortion(tracks, tables_with(books)));
}

void expect_stated_rows_and_properties(const LspCodebooks& books) {
  for (int b = 0; b < lsp_band_count; ++b) {
    SCOPED_TRACE("band " + std::to_string(b));
    const LspBookRules& rules = lsp_book_rules(b);
    const std::vector<LspGridRow>& rows = books.band[b];
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(lsp_band_rows));
    EXPECT_EQ(rows[0], LspGridRow(static_cast<std::size_t>(rules.dimension), 0));
    for (std::size_t k = 0; k < rules.listed_rows.size(); ++k)
      EXPECT_EQ(rows[static_cast<std::size_t>(rules.listed_rows[k].row)], listed_grid_row(rules, static_cast<int>(k)));
    long long low = 0;
    long long high = 0;
    for (const LspGridRow& row : rows) {
      ASSERT_EQ(row.size(), static_cast<std::size_t>(rules.dimension));
      low = std::min(low, *std::min_element(row.begin(), row.end()));
      high = std::max(high, *std::max_element(row.begin(), row.end()));
    }
    EXPECT_EQ(low, rules.low);
    EXPECT_EQ(high, rules.high);
    EXPECT_EQ(std::set<LspGridRow>(rows.begin(), rows.end()).size(), rows.size()) << "duplicate rows";
  }
}

// Training on a short recording leaves most cells empty, so it exercises the
// re-seeding; every stated property must survive, and the fit must improve.
TEST(LspTraining, TrainedBooksKeepTheirFixedRowsAndFitBetter) {
  const LspCodebooks initial = compiled_books();
  const std::vector<LspTrack> tracks = sample_tracks();
  const LspCodebooks trained = train_lsp_codebooks(tracks, initial, test_plan);
  expect_stated_rows_and_properties(trained);
  for (int b = 0; b < lsp_band_count; ++b) {
    int moved = 0;
    for (int r = 0; r < lsp_band_rows; ++r)
      moved += trained.band[b][static_cast<std::size_t>(r)] != initial.band[b][static_cast<std::size_t>(r)];
    EXPECT_GT(moved, 100) << "band " << b;
  }
  EXPECT_LT(mean_distortion(tracks, trained), mean_distortion(tracks, initial));
}

// Given books whose free rows all lie far out at the range ends serve the
// speech badly; the books grown by splitting take over, and the result is
// close to what the compiled books give.
TEST(LspTraining, APoorGivenInitialisationGivesWayToTheGrownOne) {
  LspCodebooks poor = compiled_books();
  for (int b = 0; b < lsp_band_count; ++b) {
    const LspBookRules& rules = lsp_book_rules(b);
    const auto width = static_cast<std::size_t>(rules.dimension);
    poor.band[b][2] = LspGridRow(width, rules.low);
    for (int r = 3; r < lsp_band_rows - 1; ++r) {
      LspGridRow row(width, rules.high);
      row[0] = rules.high - r;
      poor.band[b][static_cast<std::size_t>(r)] = row;
    }
  }
  const std::vector<LspTrack> tracks = sample_tracks();
  const LspCodebooks from_poor = train_lsp_codebooks(tracks, poor, test_plan);
  expect_stated_rows_and_properties(from_poor);
  const double from_compiled = mean_distortion(tracks, train_lsp_codebooks(tracks, compiled_books(), test_plan));
  EXPECT_GT(mean_distortion(tracks, poor), 3.0 * from_compiled);
  EXPECT_LT(mean_distortion(tracks, from_poor), 2.0 * from_compiled);
}

// A track of weight 0 adds nothing to any sum, so it leaves the books exactly
// as they are trained without it; with a weight it moves them. Runs repeat
// exactly.
TEST(LspTraining, IsDeterministicAndFollowsTheTrackWeights) {
  const std::vector<double> speech = speech_sample();
  std::vector<double> brighter(speech.size());
  for (std::size_t n = 0; n < speech.size(); ++n) brighter[n] = speech[n] - (n > 0 ? 0.9 * speech[n - 1] : 0.0);
  std::vector<LspTrack> tracks = sample_tracks();
  const LspCodebooks alone = train_lsp_codebooks(tracks, compiled_books(), test_plan);
  tracks.push_back(analyse_lsp_track(Recording{"brighter speech", brighter}));
  tracks.back().weight = 0.0;
  const LspCodebooks unweighted = train_lsp_codebooks(tracks, compiled_books(), test_plan);
  tracks.back().weight = 1.0;
  const LspCodebooks weighted = train_lsp_codebooks(tracks, compiled_books(), test_plan);
  const LspCodebooks again = train_lsp_codebooks(tracks, compiled_books(), test_plan);
  for (int b = 0; b < lsp_band_count; ++b) {
    EXPECT_EQ(unweighted.band[b], alone.band[b]) << "band " << b;
    EXPECT_NE(weighted.band[b], alone.band[b]) << "band " << b;
    EXPECT_EQ(again.band[b], weighted.band[b]) << "band " << b;
  }
}

}  // namespace
}  // namespace g7231::tools
