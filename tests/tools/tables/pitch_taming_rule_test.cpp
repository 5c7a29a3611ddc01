/*
 * Checks the step from five pitch taps to a taming gain: pitch_peak_gain finds the largest
 * magnitude of the taps' frequency response, and taming_units gives the gain of integer taps in
 * units of 1/8192. The results are held against filters of known peak, the gains listed for each
 * book, and taps just off a grid point.
 */
#include "tools/tables/pitch_taming_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "codec/table_files/table_rules.h"

namespace g7231::tools {
namespace {

TEST(PitchTamingRule, PeakGainOfSimpleFilters) {
  struct Case {
    const char* name;
    double taps[pitch_taps];
    double peak;
  };
  // The last two filters respond with 0 at both ends of the spectrum, so looking only there would
  // miss their peak. Taps 0.5 and -0.5 four samples apart give |sin 2w|, which is 1 at w = pi/4.
  const Case cases[] = {
      {"centre tap", {0.0, 0.0, 1.0, 0.0, 0.0}, 1.0},
      {"sum at zero frequency", {1.0, 1.0, 1.0, 1.0, 1.0}, 5.0},
      {"alternating sum at half the sampling rate", {1.0, -1.0, 1.0, -1.0, 1.0}, 5.0},
      {"interior peak at a quarter of pi", {0.5, 0.0, 0.0, 0.0, -0.5}, 1.0},
      {"interior peak at half of pi", {-0.25, 0.0, 0.5, 0.0, -0.25}, 1.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(pitch_peak_gain(c.taps), c.peak, 1e-12) << c.name;
}

long long listed_units(const std::string& text) { return std::llround(std::strtod(text.c_str(), nullptr) * 8192.0); }

void listed_taps(const ListedRow& row, long long taps[pitch_taps]) {
  std::istringstream in(row.values);
  for (int k = 0; k < pitch_taps; ++k) {
    double value = 0.0;
    in >> value;
    taps[k] = std::llround(value * pitch_tap_scale);
  }
}

TEST(PitchTamingRule, ReproducesTheListedTamingGains) {
  for (int b = 0; b < pitch_book_count; ++b) {
    const PitchBookRules& book = pitch_book_rules(b);
    const TamingRules& taming = taming_rules(b);
    long long first[pitch_taps];
    long long top[pitch_taps];
    listed_taps(book.listed_rows.front(), first);
    listed_taps(book.listed_rows.back(), top);
    ASSERT_EQ(book.listed_rows.front().row, 1);
    ASSERT_EQ(book.listed_rows.back().row, book.rows - 1);
    // Row 1 follows the rule; the top row is listed about 0.0027 above it.
    EXPECT_EQ(taming_units(first), listed_units(taming.listed[1].values)) << book.name;
    const long long above = listed_units(taming.listed.back().values) - taming_units(top);
    EXPECT_GT(above, 0) << book.name;
    // 0.003 * 8192 is 24.576, so the listed gain may lie 1 to 24 units above the rule.
    EXPECT_LT(above, 0.003 * 8192) << book.name;
  }
}

TEST(PitchTamingRule, TruncatesToTheGrid) {
  const long long unit_centre[pitch_taps] = {0, 0, 16384, 0, 0};
  const long long just_below[pitch_taps] = {0, 0, 16383, 0, 0};
  const long long negative[pitch_taps] = {0, 0, -16383, 0, 0};
  EXPECT_EQ(taming_units(unit_centre), 8192);
  // 16383 / 16384 * 8192 is 8191.5, which rounding would lift to 8192. The negative tap also gives
  // 8191, as the sign drops out in the magnitude.
  EXPECT_EQ(taming_units(just_below), 8191);
  EXPECT_EQ(taming_units(negative), 8191);
}

}  // namespace
}  // namespace g7231::tools
