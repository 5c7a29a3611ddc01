// The computed tables follow their rules, and the generated headers hold the
// data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <string>

#include "codec/tables/table_text.h"
#include "codec/tables/analysis_tables.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "codec/tables/lsp_tables.h"
#include "codec/tables/pitch_gain_tables.h"
#include "codec/tables/postfilter_tables.h"
#include "codec/tables/sid_gain_tables.h"
#include "codec/tables/table_catalogue.h"
#include "codec/tables/vad_tables.h"

namespace g7231 {
namespace {

// ---------------------------------------------------------------------------

TEST(CosTable, FollowsTheRuleAndTheListedEntries) {
  // These literals pin the rounding itself. Entry 1 is cos(pi/256) = 0.9999247, which times 16384
  // is 16382.77, rounds to 16383 and divides back to 0.999939.
  EXPECT_EQ(cos_table[0], 1.0);
  EXPECT_EQ(cos_table[1], 0.999939);
  EXPECT_EQ(cos_table[64], 0.707092);
  EXPECT_EQ(cos_table[128], 0.0);
  EXPECT_EQ(cos_table[255], -0.999939);
  EXPECT_EQ(cos_table[256], -1.0);
  for (int i = 0; i < 512; ++i) {
    // The 512 entries span one full turn, and the ideal value is the nearest multiple of 1/16384.
    double exact = std::round(16384.0 * std::cos(std::numbers::pi * i / 256.0)) / 16384.0;
    // The bound is relative and covers the table's six written digits. At entries 128 and 384 the
    // ideal rounds to zero, so the bound is zero too and the entry must be exactly 0.
    EXPECT_LE(std::fabs(cos_table[i] - exact), 5e-6 * std::fabs(exact)) << "entry " << i;
    // The modulo pairs entry 0 with itself instead of reading index 512, past the end.
    EXPECT_EQ(cos_table[i], cos_table[(512 - i) % 512]) << "entry " << i;
  }
}

TEST(LspTables, MeanVectorAndBandLayout) {
  const double dc[10] = {24.4609, 36.8828, 60.0781, 84.4219, 108.375, 128.867, 154.312, 173.906, 199.094, 216.547};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lsp_dc[i], dc[i]);
  // next is the first coefficient no band covers yet. Requiring each band to start there and the
  // last to end at 10 rules out gaps and overlaps.
  int next = 0;
  for (const LspBand& band : lsp_band_layout) {
    EXPECT_EQ(band.first, next);
    next += band.count;
  }
  EXPECT_EQ(next, 10);
  EXPECT_EQ(lsp_band_layout[2].count, 4);
}

// ---------------------------------------------------------------------------

TEST(FixedCodebookTables, CombinatorialTablesMatchTheBinomials) {
  auto binomial = [](int n, int k) -> int {
    if (k < 0 || n < k) return 0;
    long long b = 1;
    // Multiplying before dividing keeps every step exact, since b is itself a binomial after each
    // pass: for C(5, 2) it goes 1, 4, 10.
    for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
    return static_cast<int>(b);
  };
  // Entries with too few positions left are zero, such as row 0 at j = 25, which is C(4, 5).
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 30; ++j) EXPECT_EQ(mpmlq_comb_table[r][j], binomial(29 - j, 5 - r)) << r << "," << j;
  // Literal values keep the check from resting on the helper above alone.
  EXPECT_EQ(mpmlq_comb_table[0][0], 118755);
  EXPECT_EQ(mpmlq_comb_table[0][1], 98280);
  EXPECT_EQ(mpmlq_comb_table[0][2], 80730);
  for (int j = 0; j < 30; ++j) {
    EXPECT_EQ(mpmlq_comb_table[4][j], 29 - j);
    EXPECT_EQ(mpmlq_comb_table[5][j], 1);
  }
  const int pulses[4] = {6, 5, 6, 5};
  // The limit is the number of ways to choose the pulse positions out of 30: C(30, 6) = 593775 for
  // six pulses, C(30, 5) = 142506 for five.
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(pulses_per_subframe[s], pulses[s]);
    EXPECT_EQ(mpmlq_code_limit[s], binomial(30, pulses[s]));
  }
  EXPECT_EQ(mpmlq_code_limit[0], 593775);
  EXPECT_EQ(mpmlq_code_limit[1], 142506);
}

// ---------------------------------------------------------------------------

TEST(AnalysisTables, LpcWindowIsTheRoundedHammingWindowWithFourExceptions) {
  EXPECT_EQ(lpc_window[0], 0.08);
  // The window's centre lies at 89.5, between two entries, so the largest value stays just below
  // 1.
  EXPECT_EQ(lpc_window[89], 0.999929);
  EXPECT_EQ(lpc_window[179], 0.08);
  const int exceptions[4] = {51, 102, 141, 156};
  const double stored[4] = {0.640109, 0.956427, 0.432027, 0.221945};
  for (int n = 0; n < 180; ++n) {
    double exact = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / 179.0);
    // find returns the end pointer for an ordinary entry; otherwise its distance from the start
    // selects the matching stored value.
    const int* e = std::find(exceptions, exceptions + 4, n);
    double error = std::fabs(lpc_window[n] - exact);
    if (e != exceptions + 4) {
      EXPECT_EQ(lpc_window[n], stored[e - exceptions]);
      // The lower bound proves the entry really is an exception: a correctly rounded value would
      // fail here.
      EXPECT_GT(error, 5e-7) << "entry " << n << " should be off by one unit";
      EXPECT_LT(error, 1.5e-6) << "entry " << n;
    } else {
      EXPECT_LE(error, 5e-7) << "entry " << n;
    }
    // Rounding to six decimals must give back the same double, so no entry carries extra digits.
    EXPECT_EQ(lpc_window[n], std::round(lpc_window[n] * 1e6) / 1e6) << "entry " << n;
  }
}

// One table of ten successive powers. The values pointer also identifies the table when an entry
// needs its own check.
struct PowerCase {
  const char* name;
  const double* values;
  double base;
  double tolerance;  // relative: half a unit of the stored precision
};

TEST(PowerTables, HoldTheRoundedPowersOfTheirBase) {
  // For 0.9 the tolerance divides the absolute error by 0.34, just under the smallest entry,
  // 0.9^10 = 0.349. Powers of 0.5 are exact in binary, so they get no tolerance.
  const PowerCase cases[] = {
      {"bw_expand", bw_expand, 0.994, 6e-8},
      {"weight_zero_factors", weight_zero_factors, 0.9, 5e-9 / 0.34},
      {"weight_pole_factors", weight_pole_factors, 0.5, 0.0},
      {"pf_zero_factors", pf_zero_factors, 0.65, 5e-8},
      {"pf_pole_factors", pf_pole_factors, 0.75, 5e-8},
  };
  for (const PowerCase& c : cases)
    for (int i = 0; i < 10; ++i) {
      // Entry 0 holds the base itself, not 1.
      double exact = std::pow(c.base, i + 1);
      // The stored value is about 5.4e-8 off in relative terms, just over the 5e-8 allowed, so it
      // is compared exactly instead.
      if (c.values == pf_zero_factors && i == 7) {
        EXPECT_EQ(c.values[i], 0.031864483);  // stored two units above 0.65^8
        continue;
      }
      EXPECT_LE(std::fabs(c.values[i] - exact), c.tolerance * exact) << c.name << "[" << i << "]";
    }
}

// ---------------------------------------------------------------------------

// The generated headers hold every record and table of the data files, each
// value the number its token writes.
TEST(TableHeaders, HoldTheirDataFiles) {
  std::size_t tables = 0;
  std::size_t records = 0;
  // Every entry of the directory must parse as a table file. The iteration order is unspecified,
  // so the checks rely only on names and totals.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(G7231_SOURCE_DIR) + "/codec/tables/data")) {
    TableFile file;
    std::string error;
    ASSERT_TRUE(read_table_file(entry.path().string(), file, error)) << error;
    records += file.records.size();
    for (const TextTable& table : file.tables) {
      SCOPED_TRACE(table.name);
      ++tables;
      const CatalogueTable* compiled = nullptr;
      for (const CatalogueTable& t : catalogue_tables)
        if (table.name == t.name) compiled = &t;
      // Must be an ASSERT, as the pointer is dereferenced below.
      ASSERT_NE(compiled, nullptr);
      EXPECT_EQ(compiled->data_file, entry.path().filename().string());
      EXPECT_EQ(shape_text(compiled->type, compiled->rows, compiled->cols),
                shape_text(table.type, table.rows, table.cols));
      for (std::size_t i = 0; i < table.values.size(); ++i) {
        // A catalogue table holds either doubles or ints, and its values are read as one flat run
        // in token order.
        if (compiled->doubles != nullptr) {
          double value = 0.0;
          EXPECT_TRUE(double_token_value(table.values[i], value));
          EXPECT_EQ(compiled->doubles[i], value) << "value " << i;
        } else {
          long long value = 0;
          EXPECT_TRUE(int_token_value(table.values[i], value));
          EXPECT_EQ(compiled->ints[i], value) << "value " << i;
        }
      }
    }
  }
  // The loop goes from files to catalogue, so a catalogue entry without a data table shows up only
  // in this count.
  EXPECT_EQ(tables, std::size(catalogue_tables));
  EXPECT_EQ(records, std::size(catalogue_records));
  EXPECT_EQ(lsp_band_layout[2].first, 6);  // a record table compiles to its fields in order
  EXPECT_EQ(lsp_band_layout[2].count, 4);
}

}  // namespace
}  // namespace g7231
