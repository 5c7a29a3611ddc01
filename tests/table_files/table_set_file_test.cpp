// Loading a table set from a table text file: the tables it holds replace the
// compiled-in ones, and a faulty file is refused with the place of the fault.
#include "codec/table_files/table_set_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec/table_files/compiled_table_set.h"
#include "codec/table_files/table_rules.h"
#include "codec/tables/table_text.h"
#include "tests/support/run_program.h"
#include "tools/tables/data_files.h"

namespace g7231 {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

const std::string data_dir = std::string(G7231_SOURCE_DIR) + "/codec/tables/data/";

// The nine designed tables of the committed data files, as one table file.
TableFile committed_designed_tables() {
  TableFile nine;
  nine.path = "nine.tbl";
  for (const DesignedTable& t : designed_tables) {
    const TableFile file = tools::read_data_file(data_dir + t.data_file);
    nine.tables.push_back(tools::find_table(file, t.name));
  }
  return nine;
}

// A file with the committed tables gives the compiled-in set exactly, so a set
// loaded at run time codes as a build with the same tables compiled in.
TEST(TableSetFile, CommittedTablesGiveTheCompiledSet) {
  ScratchDir dir;
  tools::write_data_file(dir.path(""), committed_designed_tables());
  auto set = std::make_unique<TableSet>();
  std::string message;
  ASSERT_TRUE(load_table_set(dir.path("nine.tbl"), *set, message)) << message;
  EXPECT_EQ(std::memcmp(set.get(), &compiled_table_set(), sizeof(TableSet)), 0);
}

// The data files load as they are, one by one or all in one file, their
// computed tables checked against the built-in ones: each gives the compiled set.
TEST(TableSetFile, WholeDataFilesGiveTheCompiledSet) {
  ScratchDir dir;
  std::string all;
  for (const char* name : {"analysis_tables.tbl", "fixed_codebook_tables.tbl", "lsp_tables.tbl",
                           "pitch_gain_tables.tbl", "postfilter_tables.tbl", "sid_gain_tables.tbl", "vad_tables.tbl"}) {
    SCOPED_TRACE(name);
    auto set = std::make_unique<TableSet>();
    std::string message;
    ASSERT_TRUE(load_table_set(data_dir + name, *set, message)) << message;
    EXPECT_EQ(std::memcmp(set.get(), &compiled_table_set(), sizeof(TableSet)), 0);
    all += read_file(data_dir + name) + "\n";
  }
  auto set = std::make_unique<TableSet>();
  std::string message;
  ASSERT_TRUE(parse_table_set(all, "all.tbl", *set, message)) << message;
  EXPECT_EQ(std::memcmp(set.get(), &compiled_table_set(), sizeof(TableSet)), 0);
}

// A file with some of the tables replaces those and keeps the others.
TEST(TableSetFile, SubsetReplacesOnlyItsTables) {
  const std::string path = std::string(G7231_SOURCE_DIR) + "/tests/tables/import/taming_and_sharpening.tbl";
  TableFile file;
  std::string message;
  ASSERT_TRUE(read_table_file(path, file, message)) << message;
  auto set = std::make_unique<TableSet>();
  ASSERT_TRUE(load_table_set(path, *set, message)) << message;

  const TableSet& compiled = compiled_table_set();
  double taming85[pitch_cb85_rows];
  ASSERT_TRUE(table_values(*table_named(file, "taming_gain85"), taming85, message)) << message;
  EXPECT_EQ(std::memcmp(set->taming_gain85, taming85, sizeof taming85), 0);
  EXPECT_NE(std::memcmp(set->taming_gain85, compiled.taming_gain85, sizeof taming85), 0);
  EXPECT_EQ(std::memcmp(set->lsp_cb_band0, compiled.lsp_cb_band0, sizeof compiled.lsp_cb_band0), 0);
  EXPECT_EQ(std::memcmp(set->pitch_gain_cb170, compiled.pitch_gain_cb170, sizeof compiled.pitch_gain_cb170), 0);
  EXPECT_EQ(table_named(file, "taming_gain170") != nullptr,
            std::memcmp(set->taming_gain170, compiled.taming_gain170, sizeof compiled.taming_gain170) != 0);
}

TEST(TableSetFile, FaultsAreRefusedWithTheirPlace) {
  ScratchDir dir;
  const std::string good = read_file(std::string(G7231_SOURCE_DIR) + "/tests/tables/import/taming_and_sharpening.tbl");
  const std::string values_past_the_limit = "table taming_gain85 double 85\n" + std::string(table_text_limit, ' ');
  const struct {
    const char* name;
    std::string path;  // a file of text when text is given
    std::string text;
    std::string expected;
  } cases[] = {
      {"missing file", dir.path("missing.tbl"), "", dir.path("missing.tbl") + ": cannot open"},
      {"directory", dir.path(""), "", ": is a directory"},
      {"unreadable file", "/proc/self/mem", "", "/proc/self/mem: cannot read"},
      {"empty file", dir.path("empty.tbl"), "\n", dir.path("empty.tbl") + ": holds no table"},
      {"longer than the limit", dir.path("long.tbl"), values_past_the_limit, "longer than the limit of 1048576 bytes"},
      {"truncated", dir.path("bad.tbl"), good.substr(0, good.find("end")), "missing end"},
      {"value off its grid", dir.path("bad.tbl"), "table taming_gain85 double 85\n0.1251 end\n", "taming_gain85"},
      {"unknown table", dir.path("bad.tbl"), "table cos_tables double 1\n1.0 end\n",
       "bad.tbl:1: cos_tables: not a table of the codec's data files"},
      {"computed table of another shape", dir.path("bad.tbl"), "table cos_table double 1\n1.0 end\n",
       "bad.tbl:1: cos_table: declared double 1, expected double 512"},
      {"computed table of other values", dir.path("bad.tbl"), "table pitch_pf_weight double 2\n0.1875\n0.125 end\n",
       "bad.tbl:3: pitch_pf_weight row 1: 0.125, but the codec computes 0.25"},
      {"record of other fields", dir.path("bad.tbl"), "record LspBand first last\n",
       "bad.tbl:1: record LspBand: fields first last, expected first count"},
      {"huge declaration", dir.path("bad.tbl"), "table taming_gain85 double 2147483647\n0.125\n",
       "bad.tbl:1: taming_gain85: declared double 2147483647, expected double 85"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) write_file(c.path, c.text);
    auto set = std::make_unique<TableSet>();
    std::string message;
    EXPECT_FALSE(load_table_set(c.path, *set, message)) << c.name;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
  }
}

// Text in memory is refused or accepted as the same text in a file.
TEST(TableSetFile, TextInMemoryLoadsAsItsFile) {
  const std::string path = std::string(G7231_SOURCE_DIR) + "/tests/tables/import/taming_and_sharpening.tbl";
  const std::string text = read_file(path);
  auto from_file = std::make_unique<TableSet>();
  auto from_text = std::make_unique<TableSet>();
  std::string message;
  ASSERT_TRUE(load_table_set(path, *from_file, message)) << message;
  ASSERT_TRUE(parse_table_set(text, path, *from_text, message)) << message;
  EXPECT_EQ(std::memcmp(from_file.get(), from_text.get(), sizeof(TableSet)), 0);
  EXPECT_FALSE(parse_table_set(std::string_view(text).substr(0, text.size() / 2), "half.tbl", *from_text, message));
  EXPECT_EQ(message.rfind("half.tbl:", 0), 0u) << message;
  EXPECT_FALSE(parse_table_set("", "empty.tbl", *from_text, message));
  EXPECT_EQ(message, "empty.tbl: holds no table");
}

}  // namespace
}  // namespace g7231
