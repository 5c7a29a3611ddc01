/*
 * Trains the pitch tables once on the speech sample and checks the result in four ways: its stated
 * rules, its gain over the compiled books, its repeatability and its transfer into a table set.
 * The tests share the recordings, the trained tables and the returned gain through static members
 * and only read them. The helpers turn the numeric tables back into text tables, the form in which
 * the rule checker takes them.
 */
#include "tools/training/pitch_training.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codec/table_files/compiled_table_set.h"
#include "codec/table_files/table_rules.h"
#include "codec/tables/pitch_gain_tables.h"
#include "pcm/speech_sample.h"
#include "tools/tables/pitch_taming_rule.h"
#include "tools/training/pitch_search_data.h"

namespace g7231::tools {
namespace {

// Tables trained on the project's speech sample, once for all tests.
class PitchTraining : public ::testing::Test {
 protected:
  // Runs before the first test of the suite. The suite owns both objects until TearDownTestSuite,
  // and the tables get their contents from the training call.
  static void SetUpTestSuite() {
    recordings_ = new std::vector<Recording>{{"speech", speech_sample()}};
    tables_ = new PitchTables;
    gain_ = train_pitch_tables(*recordings_, compiled_table_set(), *tables_);
  }
  static void TearDownTestSuite() {
    delete tables_;
    delete recordings_;
  }
  static std::vector<Recording>* recordings_;
  static PitchTables* tables_;
  static double gain_;
};

std::vector<Recording>* PitchTraining::recordings_ = nullptr;
PitchTables* PitchTraining::tables_ = nullptr;
double PitchTraining::gain_ = 0.0;

// Rounding brings a value that was cut to six decimals back to its grid unit: 0.333374 * 8192 is
// 2730.9998, which gives 2731, where truncation would give 2730.
std::string grid_text(double value, long long scale) { return fixed_text(std::llround(value * scale), scale, 6); }

// Besides the text table, this appends the taming rule's value of each row to taming. The vector
// must come in empty for entry r to belong to row r.
TextTable book_table(const char* name, const double (*rows)[pitch_gain_row_length], int count,
                     std::vector<long long>& taming) {
  TextTable table{name, "double", count, pitch_gain_row_length, {}, {}};
  for (int r = 0; r < count; ++r) {
    long long taps[pitch_taps];
    // The taming rule works on whole tap units, so the stored doubles are first rounded back to
    // the grid. The taps have their own scale; the products in the later columns use that of the
    // sharpening gains.
    for (int k = 0; k < pitch_taps; ++k) taps[k] = std::llround(rows[r][k] * pitch_tap_scale);
    for (int e = 0; e < pitch_gain_row_length; ++e)
      table.values.push_back(grid_text(rows[r][e], e < pitch_taps ? pitch_tap_scale : sharpening_gain_grid.scale));
    taming.push_back(taming_units(taps));
  }
  return table;
}

// A column count of 0 goes with a plain list, while book_table gives the row length.
TextTable list_table(const char* name, const char* type, const double* values, int count, long long scale) {
  TextTable table{name, type, count, 0, {}, {}};
  for (int r = 0; r < count; ++r) table.values.push_back(grid_text(values[r], scale));
  return table;
}

TEST_F(PitchTraining, TablesKeepEveryStatedRowAndProperty) {
  const PitchTables& t = *tables_;
  std::vector<long long> rule85;
  std::vector<long long> rule170;
  std::vector<TextTable> tables = {
      book_table("pitch_gain_cb85", t.pitch_gain_cb85, pitch_cb85_rows, rule85),
      book_table("pitch_gain_cb170", t.pitch_gain_cb170, pitch_cb170_rows, rule170),
      list_table("taming_gain85", "double", t.taming_gain85, pitch_cb85_rows, 8192),
      list_table("taming_gain170", "double", t.taming_gain170, pitch_cb170_rows, 8192),
      list_table("sharpening_gain", "double", t.sharpening_gain, pitch_cb170_rows, sharpening_gain_grid.scale)};
  TextTable offsets{"sharpening_lag_offset", "int", pitch_cb170_rows, 0, {}, {}};
  // The offsets are integers and need no grid, so they bypass list_table.
  for (int offset : t.sharpening_lag_offset) offsets.values.push_back(std::to_string(offset));
  tables.push_back(offsets);
  for (const TextTable& table : tables)
    EXPECT_EQ(stated_rule_problems(table), std::vector<std::string>{}) << table.name;
  // Every stored value is the double of its six-decimal text, as the writer needs.
  for (int r = 0; r < pitch_cb170_rows; ++r)
    EXPECT_EQ(t.pitch_gain_cb170[r][7],
              std::strtod(tables[1].values[static_cast<std::size_t>(r * 20 + 7)].c_str(), nullptr));

  // Taming gains: strictly ascending, the rule's value except in row 0 and the top row.
  const struct {
    const double* taming;
    const std::vector<long long>& rule;
    int rows;
  } books[] = {{t.taming_gain85, rule85, pitch_cb85_rows}, {t.taming_gain170, rule170, pitch_cb170_rows}};
  for (const auto& book : books) {
    // Row 0 and the top row take part in the ordering check but not in the comparison with the
    // rule, which for the 85-row book covers rows 1 to 83.
    for (int r = 1; r < book.rows; ++r) EXPECT_LT(book.taming[r - 1], book.taming[r]) << "row " << r;
    for (int r = 1; r + 1 < book.rows; ++r)
      EXPECT_EQ(std::llround(book.taming[r] * 8192), book.rule[static_cast<std::size_t>(r)]) << "row " << r;
  }
}

TEST_F(PitchTraining, TrainedBooksServeTheirMaterialBetter) {
  // Both pairs of books are scored on the same material, collected with the compiled tables, so
  // the difference comes from the books alone. The optimum bounds what any book could reach on it.
  const PitchSearchData data = collect_pitch_search_data(*recordings_, compiled_table_set(), 0.0);
  const PitchSearchScore compiled = score_pitch_search(data, {&pitch_gain_cb85[0][0], &pitch_gain_cb170[0][0]});
  const PitchSearchScore trained =
      score_pitch_search(data, {&tables_->pitch_gain_cb85[0][0], &tables_->pitch_gain_cb170[0][0]});
  EXPECT_GT(trained.criterion, compiled.criterion);
  EXPECT_LE(trained.criterion, trained.optimum);
  EXPECT_GT(gain_, 0.0);
}

TEST_F(PitchTraining, IsDeterministic) {
  PitchTables again;
  // The returned gain and every byte of the tables must repeat exactly, with no tolerance for a
  // changed order of summation.
  EXPECT_EQ(train_pitch_tables(*recordings_, compiled_table_set(), again), gain_);
  EXPECT_EQ(std::memcmp(&again, tables_, sizeof again), 0);
}

// The next pass codes with the trained tables: set_pitch_tables puts them into
// a set, gain layouts included, and leaves the LSP books alone.
TEST_F(PitchTraining, TablesGoIntoASetForTheNextPass) {
  TableSet set = compiled_table_set();
  set_pitch_tables(set, *tables_);
  EXPECT_EQ(std::memcmp(set.pitch_gain_cb170, tables_->pitch_gain_cb170, sizeof set.pitch_gain_cb170), 0);
  EXPECT_EQ(std::memcmp(set.taming_gain85, tables_->taming_gain85, sizeof set.taming_gain85), 0);
  EXPECT_EQ(std::memcmp(set.sharpening_lag_offset, tables_->sharpening_lag_offset, sizeof set.sharpening_lag_offset),
            0);
  EXPECT_EQ(std::memcmp(set.sharpening_gain, tables_->sharpening_gain, sizeof set.sharpening_gain), 0);
  EXPECT_EQ(std::memcmp(set.lsp_cb_band2, compiled_table_set().lsp_cb_band2, sizeof set.lsp_cb_band2), 0);
  TableSet derived = set;
  // Deriving the layouts once more must change nothing, which shows that set_pitch_tables left
  // them in step with the books.
  derive_table_layouts(derived);
  EXPECT_EQ(std::memcmp(&derived, &set, sizeof set), 0);
  // The blocks are indexed by block, column and row within the block, 16 rows to a block: row 18
  // is row 2 of block 1.
  EXPECT_EQ(set.pitch_gain_cb85_blocks[1][3][2], tables_->pitch_gain_cb85[18][3]);
}

}  // namespace
}  // namespace g7231::tools
