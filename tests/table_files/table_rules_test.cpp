#include "codec/table_files/table_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace g7231 {
namespace {

TEST(TableDecimals, PitchRowProductsComeFromTheExactTaps) {
  // A listed row of the 170-row pitch gain codebook.
  const long long taps[pitch_taps] = {776, 212, 715, 670, 809};
  const std::vector<std::string> text = pitch_gain_row_text(taps);
  ASSERT_EQ(text.size(), 20u);
  // The taps are in units of 1/16384: 776 / 16384 gives 0.047363. The next five values are the
  // negated squares, as in -(776 / 16384)^2 = -0.002243. Ten negated products of two different
  // taps follow, which makes 20 values.
  const std::vector<std::string> expected = {"0.047363",  "0.012939",  "0.04364",   "0.040894",  "0.049377",
                                             "-0.002243", "-0.000167", "-0.001904", "-0.001672", "-0.002438"};
  EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 10), expected);
  // A product of two taps has the denominator 16384 squared; the text is rounded once, from the
  // exact integers.
  EXPECT_EQ(text[10], fixed_text(-776LL * 212, 16384LL * 16384, 6));  // -g0*g1
  EXPECT_EQ(text[19], fixed_text(-670LL * 809, 16384LL * 16384, 6));  // -g3*g4
}

// A token is on a grid when its value is a grid value as the grid writes it,
// in any decimal spelling of that value.
TEST(TableDecimals, TokensOnTheGridAsWritten) {
  const struct {
    const char* token;
    const Grid& grid;
    bool on;
    long long n;
  } cases[] = {
      {"0.125", taming_grid, true, 1024},
      {"0.1250", taming_grid, true, 1024},  // the same value
      {"0.1251", taming_grid, false, 0},    // between grid values
      {"-0.5", tap_grid, true, -8192},
      {"2", lsp_grid, true, 256},           // an int token
      {"100.008", lsp_grid, true, 12801},   // 100.0078125 written to six significant digits
      {"100.0078125", lsp_grid, false, 0},  // the exact value, but not as written
      {"0.999999", sharpening_gain_grid, true, 999999},
      {"1e10", taming_grid, false, 0},
      {"x", taming_grid, false, 0},
  };
  for (const auto& c : cases) {
    long long n = 0;
    EXPECT_EQ(token_on_grid(c.token, c.grid, n), c.on) << c.token;
    if (c.on) {
      EXPECT_EQ(n, c.n) << c.token;
    }
  }
}

TableFile committed_file(const std::string& name) {
  TableFile file;
  std::string error;
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void; after a failed read
  // the test goes on with whatever file holds.
  EXPECT_TRUE(read_table_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/" + name, file, error)) << error;
  return file;
}

// The trained tables keep the stated rules and the training rules.
TEST(TableRules, CommittedTablesConform) {
  for (const DesignedTable& designed : designed_tables) {
    const TableFile file = committed_file(designed.data_file);
    const TextTable* table = table_named(file, designed.name);
    ASSERT_NE(table, nullptr) << designed.name;
    EXPECT_EQ(stated_rule_problems(*table), std::vector<std::string>{}) << designed.name;
    EXPECT_EQ(training_rule_problems(*table), std::vector<std::string>{}) << designed.name;
  }
}

// Each training rule catches its fault, and only where the description sets it.
TEST(TableRules, TrainingRulesCatchRepeatsAndTiesWhereTheyApply) {
  struct Case {
    const char* file;
    const char* table;
    std::size_t from;  // the value copied ...
    std::size_t to;    // ... over this one, with the values of the row that follow
    std::size_t count;
    std::vector<std::string> expected;
  };
  // Values lie row after row, so from and to are row times width: 4 * 7 is the start of row 7 in a
  // table of 4 columns. In pitch_gain_cb85 just the 5 taps of a 20-value row are copied, and the
  // repeat is still reported although the other 15 values stay.
  const Case cases[] = {
      {"lsp_tables.tbl", "lsp_cb_band2", 4 * 7, 4 * 9, 4, {"lsp_cb_band2 row 9 entry 0: repeats row 7"}},
      {"pitch_gain_tables.tbl",
       "pitch_gain_cb85",
       20 * 3,
       20 * 4,
       5,
       {"pitch_gain_cb85 row 4 entry 0: repeats row 3 in its taps"}},
      {"fixed_codebook_tables.tbl",
       "sharpening_gain",
       97,
       98,
       1,
       {"sharpening_gain row 98: 0.986389 ties the largest value, in row 97"}},
      {"pitch_gain_tables.tbl", "taming_gain85", 3, 4, 1, {}},  // equal neighbours are allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The table is copied while the temporary file still exists, and the fault is planted in the
    // copy.
    TextTable table = *table_named(committed_file(c.file), c.table);
    for (std::size_t k = 0; k < c.count; ++k) table.values[c.to + k] = table.values[c.from + k];
    EXPECT_EQ(training_rule_problems(table), c.expected);
  }
}

// The table line and values of a table, `per_line` values to a line.
std::string table_text(const std::string& declaration, const std::vector<std::string>& values, std::size_t per_line) {
  std::string text = "table " + declaration + "\n";
  // A last line that is not full ends in a space, so "end" joins it: 85 values at 42 to a line
  // take lines of 42, 42 and 1, the last one with "end".
  for (std::size_t i = 0; i < values.size(); ++i) text += values[i] + ((i + 1) % per_line == 0 ? "\n" : " ");
  return text + "end\n";
}

TEST(TableRules, FileFaultsNameTheLineTableRowAndEntry) {
  std::vector<std::string> taming = table_named(committed_file("pitch_gain_tables.tbl"), "taming_gain85")->values;
  taming[50] += "1";  // a seventh decimal: off the grid
  std::vector<std::string> lsp = table_named(committed_file("lsp_tables.tbl"), "lsp_cb_band0")->values;
  lsp[3 * 3 + 1] = "1e8";
  const std::string text = "record R x\n" +                                     // line 1
                           table_text("lsp_dc double 1", {"1.0"}, 1) +          // lines 2..4
                           table_text("taming_gain85 double 85", taming, 42) +  // lines 5..8
                           table_text("taming_gain170 double 169",              // lines 9..179
                                      std::vector<std::string>(169, "0.125"), 1) +
                           table_text("lsp_cb_band0 double 256 3", lsp, 3);  // lines 180..437
  TableFile file;
  std::string error;
  // The text must parse despite its faults: the parser accepts 1e8 and the unknown names, and the
  // rules refuse them afterwards.
  ASSERT_TRUE(parse_table_text(text, "f.tbl", file, error)) << error;
  const std::vector<std::string> expected = {
      "f.tbl:1: record R: not one of the nine designed tables",
      "f.tbl:2: lsp_dc: not one of the nine designed tables",
      "f.tbl:7: taming_gain85 row 50: " + taming[50] + " is not a multiple of 1/8192 written to six decimals",
      "f.tbl:9: taming_gain170: declared double 169, expected double 170",
      "f.tbl:184: lsp_cb_band0 row 3 entry 1: 1e8 is not a multiple of 1/128 written to 6 significant digits",
  };
  EXPECT_EQ(designed_table_file_problems(file), expected);
}

}  // namespace
}  // namespace g7231
