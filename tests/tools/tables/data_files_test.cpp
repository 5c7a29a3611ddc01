/*
 * Tests the tools' reading and writing of table data files: each file in the source tree must come
 * back unchanged, and a bad request must end the process with status 1 and a message.
 */
#include "tools/tables/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace g7231::tools {
namespace {

// Binary mode keeps line ends as they are, so that the comparison sees each byte.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reading a data file and writing it again reproduces it byte for byte.
TEST(TableText, DataFilesSurviveReadAndWrite) {
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / "table_text_roundtrip";
  std::filesystem::create_directories(out);
  for (const auto& entry : std::filesystem::directory_iterator(std::string(G7231_SOURCE_DIR) + "/codec/tables/data")) {
    const TableFile file = read_data_file(entry.path().string());
    write_data_file(out.string(), file);
    EXPECT_EQ(contents((out / data_file_name(file)).string()), contents(entry.path().string())) << file.path;
  }
  std::filesystem::remove_all(out);
}

// EXPECT_EXIT runs its statement in a child process and matches the pattern against stderr, so the
// exit does not end the test run.
TEST(TableTextDeathTest, MissingTableAndMalformedFileEndTheProcess) {
  const TableFile file = read_data_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/vad_tables.tbl");
  EXPECT_EXIT(find_table(file, "no_such_table"), ::testing::ExitedWithCode(1),
              "vad_tables.tbl: no table no_such_table");

  const std::string path = ::testing::TempDir() + "/unterminated.tbl";
  std::ofstream(path) << "# comment\n\ntable t double 2\n1.0 2.0\n";
  EXPECT_EXIT(read_data_file(path), ::testing::ExitedWithCode(1), "unterminated.tbl:4: t: missing end");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace g7231::tools
