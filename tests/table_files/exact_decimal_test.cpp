// Exact decimals: rounding half away from zero, significant digits, and the
// 128-bit arithmetic past 64 bits that the power tables need.
#include "codec/table_files/exact_decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace g7231 {
namespace {

TEST(TableDecimals, RoundHalfAwayFromZero) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {significant_text(-270, 128, 6), "-2.10938"},  // -2.109375, a tie
      {significant_text(512, 128, 6), "4.0"},
      {significant_text(76, 128, 6), "0.59375"},
      {significant_text(-1, 128, 6), "-0.0078125"},
      {significant_text(0, 128, 6), "0.0"},
      {significant_text(6012, 128, 6), "46.9688"},
      {significant_text(127999872, 128, 6), "999999.0"},
      {significant_text(128000000, 128, 6), ""},  // 10^6 needs a seventh digit
      {fixed_text(128, 16384, 6), "0.007813"},    // 0.0078125, a tie
      {fixed_text(-128, 16384, 6), "-0.007813"},
      {fixed_text(-1, 16384 * 16384LL, 6), "0.0"},  // rounds to zero: no sign
      {scaled_text(986389, 6), "0.986389"},
      // Past 64 bits: the powers of the bandwidth expansion and wide quotients.
      {significant_text(power(994, 10), power(1000, 10), 7), "0.9415944"},
      {fixed_text(power(9, 10), power(10, 10), 8), "0.34867844"},
      {integer_text(-power(2, 100)), "-1267650600228229401496703205376"},
      {integer_text(-power(10, 20) / 7), "-14285714285714285714"},
      {integer_text(-power(10, 20) % 7), "-2"},
      {integer_text(power(10, 30) / power(10, 12)), "1000000000000000000"},
      {integer_text((power(2, 64) + 3) * (power(2, 40) - 1)), "20282409603633223683172076617725"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace g7231
