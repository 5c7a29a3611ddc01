// The table import tool: a hand-written table file that keeps every stated row
// and property is merged into the data files in canonical form; a file that
// breaks the shape, grid, a listed row or a property of a table is refused
// with a message naming the table, row and entry, and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/table_files/table_set_file.h"
#include "codec/tables/table_text.h"
#include "tests/support/run_program.h"
#include "tools/tables/data_files.h"

namespace g7231::tools {
namespace {

using testing::ProgramResult;
using testing::read_file;
using testing::run_executable;
using testing::ScratchDir;
using testing::write_file;

// Ends in a slash, so file names are appended directly. The tests only read from here; the tool
// works on copies.
const std::string tree_data = std::string(G7231_SOURCE_DIR) + "/codec/tables/data/";
const std::string hand_written = std::string(G7231_SOURCE_DIR) + "/tests/tables/import/taming_and_sharpening.tbl";
// The files copied for each test and compared afterwards. A data file the importer can write has
// to be listed here for the tests to notice a change to it.
const char* const data_files[] = {"lsp_tables.tbl", "pitch_gain_tables.tbl", "fixed_codebook_tables.tbl"};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the named table in a data file, from its table line to its end line.
std::vector<std::string> table_lines(const std::string& text, const std::string& name) {
  std::vector<std::string> block;
  for (const std::string& line : lines_of(text)) {
    // Until the block starts, only a line beginning with the table's name is accepted. The space
    // after the name keeps it from matching a longer name with the same beginning. An absent table
    // gives an empty block.
    if (block.empty() && line.rfind("table " + name + " ", 0) != 0) continue;
    block.push_back(line);
    if (line == "end") break;
  }
  return block;
}

// The value tokens of the named table in a table file.
std::vector<std::string> table_tokens(const std::string& text, const std::string& name) {
  // Going through the parser makes the result independent of spacing and line breaks, which
  // table_lines keeps.
  TableFile file;
  std::string error;
  EXPECT_TRUE(parse_table_text(text, "table file", file, error)) << error;
  const TextTable* table = table_named(file, name);
  EXPECT_NE(table, nullptr) << name;
  // EXPECT_NE does not stop the function, so a missing table must yield an empty list here rather
  // than a null dereference.
  return table != nullptr ? table->values : std::vector<std::string>{};
}

// A table file holding the named table of the committed data file (one row per
// line there) with the value at (row, entry) replaced by value.
std::string tree_table_with(const std::string& file, const std::string& name, int row, int entry,
                            const std::string& value) {
  std::vector<std::string> block = table_lines(read_file(tree_data + file), name);
  std::vector<std::string> words = words_of(block.at(static_cast<std::size_t>(row) + 1));
  words.at(static_cast<std::size_t>(entry)) = value;
  std::string line;
  // The changed row is rejoined with single spaces, while the other lines keep their committed
  // text.
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  block[static_cast<std::size_t>(row) + 1] = line;
  std::string text;
  for (const std::string& l : block) text += l + "\n";
  return text;
}

// The hand-written file with its only occurrence of from replaced by to.
std::string hand_written_with(const std::string& from, const std::string& to) {
  std::string text = read_file(hand_written);
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A second occurrence would make it unclear which row a case breaks, and the row numbers in the
  // expected messages depend on that.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is not unique";
  // replace throws when given npos, so an absent pattern returns the text unchanged after the
  // failure above has been recorded.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The hand-written file cut off just before the only occurrence of from.
std::string hand_written_until(const std::string& from) {
  const std::string text = read_file(hand_written);
  EXPECT_NE(text.find(from), std::string::npos) << from;
  // With an absent pattern, substr takes npos as its length and returns the whole file.
  return text.substr(0, text.find(from));
}

// Gives each test its own scratch copy of the data files and runs the real import program on it,
// so a merge in one test cannot reach another test or the source tree.
class ImportTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before the copies, as copy_file does not create it.
    std::filesystem::create_directory(data_dir());
    for (const char* file : data_files) std::filesystem::copy_file(tree_data + file, data_dir() + "/" + file);
  }
  std::string data_dir() const { return scratch_.path("data"); }
  std::string scratch_path(const std::string& name) const { return scratch_.path(name); }
  std::string data(const char* file) const { return read_file(data_dir() + "/" + file); }
  ProgramResult import(const std::string& path) { return run_executable(G7231_IMPORT_TABLES, {data_dir(), path}); }
  ProgramResult import_text(const std::string& text) {
    // The fixed name in.tbl shows up in the program's messages, so the expected texts with a file
    // and line position depend on it. Each call overwrites the previous input.
    write_file(scratch_.path("in.tbl"), text);
    return import(scratch_.path("in.tbl"));
  }

 private:
  ScratchDir scratch_;
};

TEST_F(ImportTables, HandWrittenFileReplacesItsTablesInCanonicalForm) {
  const ProgramResult r = import(hand_written);
  // Nothing below means anything if the import failed, since the data files would still hold their
  // old tables.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string hand = read_file(hand_written);
  const std::string pitch = data("pitch_gain_tables.tbl");
  const std::string fixed = data("fixed_codebook_tables.tbl");
  // One input file feeds two data files: the taming table belongs with the pitch gains, the
  // sharpening tables with the fixed codebook. Each pair says where a table must have landed.
  for (const auto& [text, name] : {std::pair{pitch, "taming_gain85"}, std::pair{fixed, "sharpening_lag_offset"},
                                   std::pair{fixed, "sharpening_gain"}}) {
    const std::vector<std::string> expected = table_tokens(hand, name);
    const std::vector<std::string> merged = table_tokens(text, name);
    ASSERT_EQ(merged.size(), expected.size()) << name;
    // Compared as numbers, because the merge may spell a value differently from the hand-written
    // file.
    for (std::size_t i = 0; i < merged.size(); ++i)
      EXPECT_EQ(std::stod(merged[i]), std::stod(expected[i])) << name << " value " << i;
    // Looks for the mark anywhere in the data file, not in the particular table.
    EXPECT_NE(text.find("(imported)"), std::string::npos) << name;
  }
  // Pins the spelling, which the numeric comparison above cannot see.
  EXPECT_EQ(table_tokens(pitch, "taming_gain85")[0], "0.125") << "written as the generator writes it";
  // The input has no LSP table, so that file must stay identical to the byte.
  EXPECT_EQ(data("lsp_tables.tbl"), read_file(tree_data + "lsp_tables.tbl"));
  const std::string tree_pitch = read_file(tree_data + "pitch_gain_tables.tbl");
  // These tables share a file with the replaced one, and their lines must survive its rewriting.
  for (const char* untouched : {"pitch_gain_cb85", "pitch_gain_cb170", "taming_gain170"})
    EXPECT_EQ(table_lines(pitch, untouched), table_lines(tree_pitch, untouched)) << untouched;
}

// One refused input. The fault labels the case in failure output, and the text is the whole input
// file.
struct BadFile {
  const char* fault;
  std::string text;
  std::string message;  // part of what the tool prints
};

TEST_F(ImportTables, RefusesFilesThatBreakAStatedShapeGridRowOrProperty) {
  // Each edit is chosen to reach one particular rule. 0.179077 is 1467/8192 to six decimals, while
  // 0.179078 fits no multiple. Swapping it with 0.198486, or 1626/8192, keeps both on the grid, so
  // only the order is wrong. Likewise 47.0 is 6016/128 and fails only on range, and 22.8438 is
  // 2924/128, one step above the listed 22.8359. Changing one sharpening offset from 0 to 1 leaves
  // 61 zero rows instead of 62.
  const BadFile cases[] = {
      {"wrong shape", hand_written_with("sharpening_gain double 170", "sharpening_gain double 17 10"),
       "sharpening_gain: declared double 17 10, expected double 170"},
      {"shape refused as declared", hand_written_with("taming_gain85 double 85", "taming_gain85 double 86"),
       "taming_gain85: declared double 86, expected double 85"},
      {"table outside the nine", "table cos_table double 1\n1.0\nend\n",
       "cos_table: not one of the nine designed tables"},
      {"taming off its grid", hand_written_with("0.179077", "0.179078"),
       "in.tbl:5: taming_gain85 row 2: 0.179078 is not a multiple of 1/8192 written to six decimals"},
      {"truncated file", hand_written_until("0.339595"),
       "sharpening_gain: missing end; the file ends after 5 of 170 values, before row 5"},
      {"bad token", hand_written_with("60  0 60  0  1  0  1 -1", "60  0 60  0  1  0.5  1 -1"),
       "in.tbl:17: sharpening_lag_offset row 5: bad int value '0.5'"},
      {"taming descends", hand_written_with("0.179077  0.198486", "0.198486  0.179077"),
       "taming_gain85 row 3: 0.179077 is below row 2's 0.198486"},
      {"listed offset changed", hand_written_with("60  0 60  0  1  0  1 -1", "60  0 60  0  0  0  1 -1"),
       "sharpening_lag_offset row 4: 0, listed as 1"},
      {"offset count broken", hand_written_with("60  0 60  0  1  0  1 -1", "60  0 60  0  1  1  1 -1"),
       "sharpening_lag_offset: 61 rows hold offset 0, expected 62"},
      {"offset 60 in another row", hand_written_with("60  0 60  0  1  0  1 -1", "60  0 60  0  1 60  1 -1"),
       "sharpening_lag_offset row 5: 60 outside the rows listed with 60"},
      {"gain above the peak", hand_written_with("0.339595", "0.99"),
       "sharpening_gain row 5: 0.99 outside 0.0..0.986389"},
      {"zero-gain row", hand_written_with("0.490056 0.0 0.505894", "0.490056 0.1 0.505894"),
       "sharpening_gain row 25: 0.1, listed as 0.0"},
      {"LSP value off its grid", tree_table_with("lsp_tables.tbl", "lsp_cb_band1", 7, 2, "1.001"),
       "lsp_cb_band1 row 7 entry 2: 1.001 is not a multiple of 1/128 written to 6 significant digits"},
      {"LSP value out of range", tree_table_with("lsp_tables.tbl", "lsp_cb_band0", 9, 0, "47.0"),
       "lsp_cb_band0 row 9 entry 0: 47.0 outside the range -31.2422..46.9688"},
      {"LSP listed row changed", tree_table_with("lsp_tables.tbl", "lsp_cb_band2", 255, 0, "22.8438"),
       "lsp_cb_band2 row 255 entry 0: 22.8438, listed as 22.8359"},
      {"pitch product not from the taps", tree_table_with("pitch_gain_tables.tbl", "pitch_gain_cb170", 3, 7, "-0.5"),
       "pitch_gain_cb170 row 3 entry 7: -0.5, but the taps give "},
      {"pitch tap beyond the largest", tree_table_with("pitch_gain_tables.tbl", "pitch_gain_cb85", 10, 2, "1.125"),
       "pitch_gain_cb85 row 10 entry 2: 1.125 exceeds the largest tap magnitude 1.067993"},
      {"pitch row 0 not zero", tree_table_with("pitch_gain_tables.tbl", "pitch_gain_cb85", 0, 0, "0.5"),
       "pitch_gain_cb85 row 0 entry 0: 0.5, row 0 is zero"},
  };
  // All cases share one data directory. That works because a refusal must leave it untouched; a
  // case that did write would make the later ones fail as well.
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.fault);
    const ProgramResult r = import_text(c.text);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // All the files are compared, not just the one that owns the faulty table, so a partial merge
    // is caught too.
    for (const char* file : data_files) EXPECT_EQ(data(file), read_file(tree_data + file)) << file;
  }
}

// A codebook with a repeated row keeps every stated rule and breaks only a
// training rule: the loader and the importer take it (the importer says which
// rule), the check of what the generator and the training write refuses it.
TEST_F(ImportTables, RepeatedRowPassesTheStatedRulesAndFailsTheTrainingRules) {
  // The 0.0 does not last: the whole of row 9 is overwritten by row 8 just below.
  std::string text = tree_table_with("lsp_tables.tbl", "lsp_cb_band1", 9, 0, "0.0");
  const std::vector<std::string> rows = lines_of(text);
  // With the table line at index 0, rows.at(10) is row 9 and rows.at(9) is row 8. The rows are
  // copies, so changing the text does not disturb them.
  text.replace(text.find(rows.at(10)), rows.at(10).size(), rows.at(9));
  write_file(scratch_path("repeated.tbl"), text);

  auto set = std::make_unique<TableSet>();
  std::string message;
  // The file holds a single table, and the loader is expected to accept it as it is.
  EXPECT_TRUE(load_table_set(scratch_path("repeated.tbl"), *set, message)) << message;

  // With --check the program takes just the file, without a data directory. The repeated row is
  // reported on standard output with status 0, so it is a notice and not a refusal.
  const ProgramResult check = run_executable(G7231_IMPORT_TABLES, {"--check", scratch_path("repeated.tbl")});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("lsp_cb_band1 row 9 entry 0: repeats row 8"), std::string::npos) << check.out;
  // A real merge, made only into this test's scratch copy.
  const ProgramResult merged = import(scratch_path("repeated.tbl"));
  EXPECT_EQ(merged.status, 0) << merged.err;

  TableFile file;
  ASSERT_TRUE(parse_table_text(text, "repeated.tbl", file, message)) << message;
  // This function covers the stated rules alone, so the repeated row must give an empty list.
  EXPECT_EQ(designed_table_file_problems(file), std::vector<std::string>{});
  ::testing::internal::CaptureStderr();
  // Called in this process, so its messages have to be captured: the capture starts before the
  // call, and fetching the text ends it. The second argument becomes the prefix of the message.
  EXPECT_FALSE(tools::designed_tables_conform(file, "training"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("training: lsp_cb_band1 row 9 entry 0: repeats row 8"),
            std::string::npos);
}

}  // namespace
}  // namespace g7231::tools
