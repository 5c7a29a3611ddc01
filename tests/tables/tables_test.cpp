#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "codec/table_files/table_text.h"
#include "codec/tables/analysis_tables.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "codec/tables/lsp_tables.h"
#include "codec/tables/pitch_gain_tables.h"
#include "codec/tables/postfilter_tables.h"
#include "codec/tables/sid_gain_tables.h"
#include "codec/tables/vad_tables.h"

namespace g7231 {
namespace {

// num/den written to six decimals (exact halves away from zero), as the double
// the compiler makes of that decimal.
double six_decimals(std::int64_t num, std::int64_t den)
{
    std::int64_t scaled = std::llabs(num) * 1000000;
    std::int64_t micro = scaled / den;
    if (2 * (scaled % den) >= den) ++micro;
    return (num < 0 ? -static_cast<double>(micro) : static_cast<double>(micro)) / 1e6;
}

// The grid integer n with value = n/scale written to six decimals; fails the test otherwise.
std::int64_t grid_numerator(double value, std::int64_t scale)
{
    std::int64_t n = std::llround(value * static_cast<double>(scale));
    EXPECT_EQ(value, six_decimals(n, scale)) << value << " is not an integer/" << scale << " to six decimals";
    return n;
}

// value is k/128 written to 6 significant digits.
void expect_lsp_grid_value(double value)
{
    double exact = std::round(value * 128.0) / 128.0;
    EXPECT_LE(std::fabs(value - exact), 5e-6 * std::fabs(exact)) << value;
    if (exact != 0.0) {
        EXPECT_NE(value, 0.0);
    }
}

// ---------------------------------------------------------------------------

TEST(CosTable, FollowsTheRuleAndTheListedEntries)
{
    EXPECT_EQ(cos_table[0], 1.0);
    EXPECT_EQ(cos_table[1], 0.999939);
    EXPECT_EQ(cos_table[64], 0.707092);
    EXPECT_EQ(cos_table[128], 0.0);
    EXPECT_EQ(cos_table[255], -0.999939);
    EXPECT_EQ(cos_table[256], -1.0);
    for (int i = 0; i < 512; ++i) {
        double exact = std::round(16384.0 * std::cos(std::numbers::pi * i / 256.0)) / 16384.0;
        EXPECT_LE(std::fabs(cos_table[i] - exact), 5e-6 * std::fabs(exact)) << "entry " << i;
        EXPECT_EQ(cos_table[i], cos_table[(512 - i) % 512]) << "entry " << i;
    }
}

TEST(LspTables, MeanVectorAndBandLayout)
{
    const double dc[10] = {24.4609, 36.8828, 60.0781, 84.4219, 108.375,
                           128.867, 154.312, 173.906, 199.094, 216.547};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lsp_dc[i], dc[i]);
    int next = 0;
    for (const LspBand& band : lsp_band_layout) {
        EXPECT_EQ(band.first, next);
        next += band.count;
    }
    EXPECT_EQ(next, 10);
    EXPECT_EQ(lsp_band_layout[2].count, 4);
}

struct LspBookCase {
    const double* values;   // 256 rows
    int width;
    double low;
    double high;
    std::vector<std::pair<int, std::vector<double>>> listed;
};

TEST(LspTables, BandCodebooksKeepGridRangeAndListedRows)
{
    const LspBookCase cases[] = {
        {&lsp_cb_band0[0][0], 3, -31.2422, 46.9688, {{1, {-2.10938, -10.7188, -8.0625}}}},
        {&lsp_cb_band1[0][0], 3, -37.2188, 41.6719, {{1, {-16.5156, -10.1719, 0.59375}}}},
        {&lsp_cb_band2[0][0], 4, -36.9844, 28.625,
         {{1, {4.69531, 4.0, -4.23438, 2.60938}}, {255, {22.8359, 27.4766, 20.0547, 10.2969}}}},
    };
    for (const LspBookCase& c : cases) {
        SCOPED_TRACE("band of width " + std::to_string(c.width) + " from " + std::to_string(c.low));
        double low = 0.0;
        double high = 0.0;
        std::set<std::vector<double>> rows;
        for (int r = 0; r < 256; ++r) {
            std::vector<double> row(c.values + r * c.width, c.values + (r + 1) * c.width);
            for (double v : row) {
                expect_lsp_grid_value(v);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            if (r == 0) {
                EXPECT_EQ(row, std::vector<double>(static_cast<std::size_t>(c.width), 0.0));
            }
            rows.insert(row);
        }
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(rows.size(), 256u) << "duplicate rows";
        for (const auto& [r, row] : c.listed)
            EXPECT_EQ(std::vector<double>(c.values + r * c.width, c.values + (r + 1) * c.width), row) << "row " << r;
    }
}

// ---------------------------------------------------------------------------

constexpr int tap_pairs[10][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};

struct PitchBookCase {
    const char* name;
    const double (*rows)[20];
    const double* taming;
    int count;
    double largest_tap;
    std::vector<std::pair<int, std::vector<double>>> listed;   // entries 0.. of listed rows
    std::vector<std::pair<int, double>> listed_taming;
};

std::vector<PitchBookCase> pitch_books()
{
    return {
        {"pitch_gain_cb85", pitch_gain_cb85, taming_gain85, 85, 1.067993,
         {{1, {0.048828, 0.091309, 0.010193, -0.015625, -0.02063, -0.002384, -0.008337, -0.000104, -0.000244,
               -0.000426, -0.004458, -0.000498, -0.000931, 0.000763, 0.001427, 0.000159, 0.001007, 0.001884,
               0.00021, -0.000322}},
          {2, {-0.028198, -0.04187, 0.03009, 0.157166, 0.018982, -0.000795, -0.001753, -0.000905, -0.024701, -0.00036}},
          {84, {0.358948, 0.560059, 0.495544, 0.240112, 0.204773, -0.128843, -0.313666, -0.245564, -0.057654,
                -0.041932}}},
         {{0, 0.125}, {1, 0.159668}, {42, 0.956909}, {84, 1.862183}}},
        {"pitch_gain_cb170", pitch_gain_cb170, taming_gain170, 170, 1.154419,
         {{1, {0.047363, 0.012939, 0.04364, 0.040894, 0.049377, -0.002243, -0.000167, -0.001904, -0.001672, -0.002438}},
          {169, {0.323303, 0.511108, 0.541504, 0.469604, 0.399048, -0.104525, -0.261232, -0.293226, -0.220528,
                 -0.159239}}},
         {{0, 0.125}, {1, 0.194214}, {85, 0.969971}, {169, 2.247192}}},
    };
}

TEST(PitchGainTables, RowsAreTapsWithTheirRoundedProducts)
{
    for (const PitchBookCase& book : pitch_books()) {
        SCOPED_TRACE(book.name);
        double largest = 0.0;
        std::set<std::vector<double>> distinct;
        for (int r = 0; r < book.count; ++r) {
            const double* row = book.rows[r];
            std::int64_t tap[5];
            for (int k = 0; k < 5; ++k) {
                tap[k] = grid_numerator(row[k], 16384);
                largest = std::max(largest, std::fabs(row[k]));
            }
            // Products of the exact taps, rounded to six decimals.
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(row[5 + k], six_decimals(-tap[k] * tap[k], 16384 * 16384)) << "row " << r << " entry " << 5 + k;
            for (int p = 0; p < 10; ++p)
                EXPECT_EQ(row[10 + p], six_decimals(-tap[tap_pairs[p][0]] * tap[tap_pairs[p][1]], 16384 * 16384))
                    << "row " << r << " entry " << 10 + p;
            distinct.insert(std::vector<double>(row, row + 5));
        }
        EXPECT_EQ(std::vector<double>(book.rows[0], book.rows[0] + 20), std::vector<double>(20, 0.0));
        EXPECT_EQ(largest, book.largest_tap);
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(book.count)) << "duplicate rows";
        for (const auto& [r, values] : book.listed)
            EXPECT_EQ(std::vector<double>(book.rows[r], book.rows[r] + values.size()), values) << "row " << r;
    }
}

TEST(PitchGainTables, TamingGainsAscendOnTheirGrid)
{
    for (const PitchBookCase& book : pitch_books()) {
        SCOPED_TRACE(book.name);
        for (int r = 0; r < book.count; ++r) {
            grid_numerator(book.taming[r], 8192);
            if (r > 0) {
                EXPECT_LE(book.taming[r - 1], book.taming[r]) << "row " << r;
            }
        }
        for (const auto& [r, value] : book.listed_taming) EXPECT_EQ(book.taming[r], value) << "row " << r;
    }
}

// ---------------------------------------------------------------------------

TEST(FixedCodebookTables, CombinatorialTablesMatchTheBinomials)
{
    auto binomial = [](int n, int k) -> int {
        if (k < 0 || n < k) return 0;
        long long b = 1;
        for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
        return static_cast<int>(b);
    };
    for (int r = 0; r < 6; ++r)
        for (int j = 0; j < 30; ++j) EXPECT_EQ(mpmlq_comb_table[r][j], binomial(29 - j, 5 - r)) << r << "," << j;
    EXPECT_EQ(mpmlq_comb_table[0][0], 118755);
    EXPECT_EQ(mpmlq_comb_table[0][1], 98280);
    EXPECT_EQ(mpmlq_comb_table[0][2], 80730);
    for (int j = 0; j < 30; ++j) {
        EXPECT_EQ(mpmlq_comb_table[4][j], 29 - j);
        EXPECT_EQ(mpmlq_comb_table[5][j], 1);
    }
    const int pulses[4] = {6, 5, 6, 5};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(pulses_per_subframe[s], pulses[s]);
        EXPECT_EQ(mpmlq_code_limit[s], binomial(30, pulses[s]));
    }
    EXPECT_EQ(mpmlq_code_limit[0], 593775);
    EXPECT_EQ(mpmlq_code_limit[1], 142506);
}

TEST(FixedCodebookTables, SharpeningTablesKeepTheirCountsAndListedRows)
{
    const std::set<int> disabled = {0, 2, 32, 46, 63, 71, 89, 112, 122, 124, 127,
                                    132, 135, 144, 150, 152, 155, 156, 160, 161, 164, 166};
    std::set<int> zero_gain = disabled;
    zero_gain.insert({25, 31, 38, 44, 49, 74, 84, 106, 151});
    std::array<int, 5> count = {};   // offsets -2..2
    for (int r = 0; r < 170; ++r) {
        int offset = sharpening_lag_offset[r];
        if (disabled.count(r) != 0) {
            EXPECT_EQ(offset, 60) << "row " << r;
        } else {
            ASSERT_TRUE(offset >= -2 && offset <= 2) << "row " << r << " offset " << offset;
            ++count[static_cast<std::size_t>(offset + 2)];
        }
        EXPECT_GE(sharpening_gain[r], 0.0) << "row " << r;
        if (r != 97) {
            EXPECT_LT(sharpening_gain[r], 0.986389) << "row " << r;
        }
        EXPECT_EQ(sharpening_gain[r] == 0.0, zero_gain.count(r) != 0) << "row " << r;
        grid_numerator(sharpening_gain[r], 1000000);
    }
    EXPECT_EQ(count, (std::array<int, 5>{8, 30, 62, 39, 9}));
    EXPECT_EQ(sharpening_gain[97], 0.986389);
    struct Listed { int row; int offset; double gain; };
    const Listed listed[] = {{1, 0, 0.075958},  {3, 0, 0.15921},    {4, 1, 0.188324},    {8, -1, 0.269867},
                             {12, 2, 0.354187}, {13, -2, 0.368408}, {140, -1, 0.858978}, {169, 0, 0.549255}};
    for (const Listed& l : listed) {
        EXPECT_EQ(sharpening_lag_offset[l.row], l.offset) << "row " << l.row;
        EXPECT_EQ(sharpening_gain[l.row], l.gain) << "row " << l.row;
    }
}

// ---------------------------------------------------------------------------

TEST(AnalysisTables, LpcWindowIsTheRoundedHammingWindowWithFourExceptions)
{
    EXPECT_EQ(lpc_window[0], 0.08);
    EXPECT_EQ(lpc_window[89], 0.999929);
    EXPECT_EQ(lpc_window[179], 0.08);
    const int exceptions[4] = {51, 102, 141, 156};
    const double stored[4] = {0.640109, 0.956427, 0.432027, 0.221945};
    for (int n = 0; n < 180; ++n) {
        double exact = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / 179.0);
        const int* e = std::find(exceptions, exceptions + 4, n);
        double error = std::fabs(lpc_window[n] - exact);
        if (e != exceptions + 4) {
            EXPECT_EQ(lpc_window[n], stored[e - exceptions]);
            EXPECT_GT(error, 5e-7) << "entry " << n << " should be off by one unit";
            EXPECT_LT(error, 1.5e-6) << "entry " << n;
        } else {
            EXPECT_LE(error, 5e-7) << "entry " << n;
        }
        EXPECT_EQ(lpc_window[n], std::round(lpc_window[n] * 1e6) / 1e6) << "entry " << n;
    }
}

struct PowerCase {
    const char* name;
    const double* values;
    double base;
    double tolerance;   // relative: half a unit of the stored precision
};

TEST(PowerTables, HoldTheRoundedPowersOfTheirBase)
{
    const PowerCase cases[] = {
        {"bw_expand", bw_expand, 0.994, 6e-8},
        {"weight_zero_factors", weight_zero_factors, 0.9, 5e-9 / 0.34},
        {"weight_pole_factors", weight_pole_factors, 0.5, 0.0},
        {"pf_zero_factors", pf_zero_factors, 0.65, 5e-8},
        {"pf_pole_factors", pf_pole_factors, 0.75, 5e-8},
    };
    for (const PowerCase& c : cases)
        for (int i = 0; i < 10; ++i) {
            double exact = std::pow(c.base, i + 1);
            if (c.values == pf_zero_factors && i == 7) {
                EXPECT_EQ(c.values[i], 0.031864483);   // stored two units above 0.65^8
                continue;
            }
            EXPECT_LE(std::fabs(c.values[i] - exact), c.tolerance * exact) << c.name << "[" << i << "]";
        }
}

// ---------------------------------------------------------------------------

// Every compiled table equals the values of its data file as the table reader
// converts them: a data file edited without regenerating the headers shows up here.
struct CompiledTable {
    const char* file;
    const char* name;
    const void* data;
    bool is_int;
    int rows;
    int cols;  // 0 for one dimension
};

template <typename Array>
CompiledTable compiled(const char* file, const char* name, const Array& array)
{
    return {file, name, &array, std::is_same_v<std::remove_all_extents_t<Array>, int>,
            static_cast<int>(std::extent_v<Array, 0>), static_cast<int>(std::extent_v<Array, 1>)};
}

// The table `name` of a committed data file.
TextTable data_table(const std::string& file, const std::string& name)
{
    TableFile source;
    std::string error;
    EXPECT_TRUE(read_table_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/" + file + ".tbl", source, error))
        << error;
    const TextTable* table = table_named(source, name);
    EXPECT_NE(table, nullptr) << name << " not found in " << file;
    return table != nullptr ? *table : TextTable{};
}

template <typename Number>
void expect_data_values(const CompiledTable& t)
{
    const std::size_t count = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(std::max(t.cols, 1));
    std::vector<Number> values(count);
    std::string error;
    ASSERT_TRUE(table_values(data_table(t.file, t.name), t.rows, t.cols, values.data(), error)) << error;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(static_cast<const Number*>(t.data)[i], values[i]) << t.name << "[" << i << "]";
}

TEST(TableHeaders, MatchTheirDataFiles)
{
    const CompiledTable tables[] = {
        compiled("lsp_tables", "cos_table", cos_table),
        compiled("lsp_tables", "lsp_dc", lsp_dc),
        compiled("lsp_tables", "lsp_cb_band0", lsp_cb_band0),
        compiled("lsp_tables", "lsp_cb_band1", lsp_cb_band1),
        compiled("lsp_tables", "lsp_cb_band2", lsp_cb_band2),
        compiled("pitch_gain_tables", "pitch_gain_cb85", pitch_gain_cb85),
        compiled("pitch_gain_tables", "pitch_gain_cb170", pitch_gain_cb170),
        compiled("pitch_gain_tables", "taming_gain85", taming_gain85),
        compiled("pitch_gain_tables", "taming_gain170", taming_gain170),
        compiled("fixed_codebook_tables", "fcb_gain_table", fcb_gain_table),
        compiled("fixed_codebook_tables", "pulses_per_subframe", pulses_per_subframe),
        compiled("fixed_codebook_tables", "mpmlq_code_limit", mpmlq_code_limit),
        compiled("fixed_codebook_tables", "mpmlq_comb_table", mpmlq_comb_table),
        compiled("fixed_codebook_tables", "sharpening_lag_offset", sharpening_lag_offset),
        compiled("fixed_codebook_tables", "sharpening_gain", sharpening_gain),
        compiled("postfilter_tables", "pf_zero_factors", pf_zero_factors),
        compiled("postfilter_tables", "pf_pole_factors", pf_pole_factors),
        compiled("postfilter_tables", "pitch_pf_weight", pitch_pf_weight),
        compiled("sid_gain_tables", "sid_gain_norm", sid_gain_norm),
        compiled("sid_gain_tables", "sid_gain_thresholds", sid_gain_thresholds),
        compiled("sid_gain_tables", "sid_gain_base", sid_gain_base),
        compiled("analysis_tables", "lpc_window", lpc_window),
        compiled("analysis_tables", "lag_window", lag_window),
        compiled("analysis_tables", "bw_expand", bw_expand),
        compiled("analysis_tables", "weight_zero_factors", weight_zero_factors),
        compiled("analysis_tables", "weight_pole_factors", weight_pole_factors),
        compiled("vad_tables", "vad_thresholds", vad_thresholds),
    };
    for (const CompiledTable& t : tables) {
        if (t.is_int)
            expect_data_values<int>(t);
        else
            expect_data_values<double>(t);
    }
    const int layout[6] = {0, 3, 3, 3, 6, 4};
    const std::vector<std::string> tokens = data_table("lsp_tables", "lsp_band_layout").values;
    ASSERT_EQ(tokens.size(), 6u);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(lsp_band_layout[b].first, layout[2 * b]);
        EXPECT_EQ(lsp_band_layout[b].count, layout[2 * b + 1]);
        EXPECT_EQ(std::atoi(tokens[static_cast<std::size_t>(2 * b)].c_str()), layout[2 * b]);
        EXPECT_EQ(std::atoi(tokens[static_cast<std::size_t>(2 * b + 1)].c_str()), layout[2 * b + 1]);
    }
}

}  // namespace
}  // namespace g7231
