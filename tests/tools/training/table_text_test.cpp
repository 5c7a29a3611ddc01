/*
 * Checks the text form of table values and of whole data files. The number tests pass exact
 * integer ratios and compare strings, so a change in rounding, sign or trailing zeros shows up.
 * The file tests read the project's own tables, write them to a temporary folder and compare
 * bytes, then provoke two errors that end the process.
 */
#include "tools/training/table_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace g7231::training {
namespace {

// Binary mode keeps line ends as they are, which a byte comparison needs. A file that cannot be
// opened gives an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TableText, DecimalsRoundHalfAwayFromZero) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The last argument counts significant digits in significant_text but decimals in fixed_text. So
  // -1/128 keeps all of -0.0078125 in the first, while the same size is cut to 0.007813 in the
  // second. 6012/128 = 46.96875 is a tie too.
  const Case cases[] = {
      {significant_text(-270, 128, 6), "-2.10938"},   // -2.109375, a tie
      {significant_text(512, 128, 6), "4.0"},
      {significant_text(76, 128, 6), "0.59375"},
      {significant_text(-1, 128, 6), "-0.0078125"},
      {significant_text(0, 128, 6), "0.0"},
      {significant_text(6012, 128, 6), "46.9688"},
      {fixed_text(128, 16384, 6), "0.007813"},        // 0.0078125, a tie
      {fixed_text(-128, 16384, 6), "-0.007813"},
      {fixed_text(-1, 16384 * 16384LL, 6), "0.0"},    // rounds to zero: no sign
      {scaled_text(986389, 6), "0.986389"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(TableText, PitchRowProductsComeFromTheExactTaps) {
  // A listed row of the 170-row pitch gain codebook.
  const long long taps[pitch_taps] = {776, 212, 715, 670, 809};
  const std::vector<std::string> text = pitch_gain_row_text(taps);
  // Stops the test on a wrong size, since the reads up to text[19] would otherwise run past the
  // end.
  ASSERT_EQ(text.size(), 20u);
  const std::vector<std::string> expected = {"0.047363", "0.012939", "0.04364",   "0.040894",  "0.049377",
                                             "-0.002243", "-0.000167", "-0.001904", "-0.001672", "-0.002438"};
  // Five taps, then their negated squares: 776 * 776 / 16384^2 = 0.002243. The ten pair products
  // follow from index 10.
  EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 10), expected);
  EXPECT_EQ(text[10], fixed_text(-776LL * 212, 16384LL * 16384, 6));  // -g0*g1
  EXPECT_EQ(text[19], fixed_text(-670LL * 809, 16384LL * 16384, 6));  // -g3*g4
}

// Reading a data file and writing it again reproduces it byte for byte.
TEST(TableText, DataFilesSurviveReadAndWrite) {
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / "table_text_roundtrip";
  std::filesystem::create_directories(out);
  for (const auto& entry : std::filesystem::directory_iterator(std::string(G7231_SOURCE_DIR) + "/codec/tables/data")) {
    const DataFile file = read_data_file(entry.path().string());
    write_data_file(out.string(), file);
    EXPECT_EQ(contents((out / file.name).string()), contents(entry.path().string())) << file.name;
  }
  std::filesystem::remove_all(out);
}

TEST(TableTextDeathTest, MissingTableAndMalformedFileEndTheProcess) {
  const DataFile file = read_data_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/vad_tables.tbl");
  EXPECT_EXIT(find_table(file, "no_such_table"), ::testing::ExitedWithCode(1), "no table no_such_table");

  const std::string path = ::testing::TempDir() + "/unterminated.tbl";
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read. Both announced values are present, and only the end line is lacking.
  std::ofstream(path) << "# comment\n\ntable t double 2\n1.0 2.0\n";
  EXPECT_EXIT(read_data_file(path), ::testing::ExitedWithCode(1), "table without end");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace g7231::training
