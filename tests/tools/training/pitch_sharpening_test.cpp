#include "tools/training/pitch_sharpening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>

#include "codec/common/dimensions.h"
#include "codec/table_files/table_rules.h"

namespace g7231::tools {
namespace {

using Row = std::array<long long, pitch_taps>;

bool fixed_row(int r) {
  const SharpeningRules& rules = sharpening_rules();
  const auto in = [r](std::span<const int> rows) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
  bool listed = r == rules.peak_row;
  for (const SharpeningRow& row : rules.listed) listed = listed || row.row == r;
  return listed || in(rules.disabled_rows) || in(rules.zero_gain_rows);
}

// Every row a centred tap of gain 0.25 + r / 1000 (no delay shift).
std::vector<Row> centred_rows() {
  std::vector<Row> rows(pitch_cb170_rows);
  for (int r = 0; r < pitch_cb170_rows; ++r) rows[static_cast<std::size_t>(r)] = {0, 0, 4096 + 16 * r, 0, 0};
  return rows;
}

double gain_of(const SharpeningTables& tables, int r) {
  return std::strtod(tables.gain_text[static_cast<std::size_t>(r)].c_str(), nullptr);
}

TEST(PitchSharpening, GainFollowsTheTapSum) {
  ASSERT_FALSE(fixed_row(5) || fixed_row(6) || fixed_row(7) || fixed_row(9));
  std::vector<Row> rows = centred_rows();
  rows[5] = {0, 4096, 4096, 0, 0};        // sum 0.5
  rows[6] = {8192, 8192, 8192, 8192, 0};  // sum 2.0: a growing excitation
  rows[7] = {0, 0, 16384, 0, 0};          // sum 1.0: held just below row 97's largest gain
  rows[9] = {-8192, 0, 4096, 0, 0};       // sum -0.25: the smallest gain, as 0 marks the listed rows
  rows[25] = {0, 0, 8192, 0, 0};          // listed with gain 0
  const SharpeningTables tables = sharpening_tables(rows);
  EXPECT_EQ(gain_of(tables, 5), 0.5);
  EXPECT_EQ(gain_of(tables, 6), 0.5);
  EXPECT_EQ(gain_of(tables, 7), 0.986388);
  EXPECT_EQ(gain_of(tables, 9), 0.000001);
  EXPECT_EQ(gain_of(tables, 25), 0.0);
  EXPECT_EQ(gain_of(tables, 97), 0.986389);
  EXPECT_EQ(gain_of(tables, 3), 0.15921);
  EXPECT_EQ(tables.gain_text[0], "0.0");
}

TEST(PitchSharpening, OffsetsFollowTheDelayShift) {
  std::vector<Row> rows = centred_rows();
  rows[5] = {0, 0, 0, 0, 8192};  // all weight at lag - 2
  rows[6] = {8192, 0, 0, 0, 0};  // all weight at lag + 2
  rows[7] = {0, 0, 0, 8192, 0};  // lag - 1
  rows[9] = {0, 8192, 0, 0, 0};  // lag + 1
  const SharpeningTables tables = sharpening_tables(rows);
  EXPECT_EQ(tables.offset[5], -2);
  EXPECT_EQ(tables.offset[7], -2);  // next in rank among the shifted rows
  EXPECT_EQ(tables.offset[6], 2);
  EXPECT_EQ(tables.offset[9], 2);
  // Rows of equal shift take the offsets in row order: -2 before -1 before 0 ...
  int previous = -2;
  for (int r = 0; r < pitch_cb170_rows; ++r) {
    if (fixed_row(r) || r == 5 || r == 6 || r == 7 || r == 9) continue;
    EXPECT_GE(tables.offset[static_cast<std::size_t>(r)], previous) << "row " << r;
    previous = tables.offset[static_cast<std::size_t>(r)];
  }
  EXPECT_EQ(tables.offset[0], 60);
  EXPECT_EQ(tables.offset[13], -2);
}

}  // namespace
}  // namespace g7231::tools
