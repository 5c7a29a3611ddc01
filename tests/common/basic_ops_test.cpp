// Shared operations against their stated values.
#include "codec/common/basic_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace g7231 {
namespace {

TEST(BasicOps, RandomSequencesFromKnownSeeds) {
  const std::vector<std::pair<int16_t, std::vector<int16_t>>> cases = {
      {12345, {9476, 22055, 22114, -12683, 11552, -10461}}, {0, {259, 4126, -12783, 24988, -22657, -7558}}};
  for (const auto& [start, expected] : cases) {
    int16_t seed = start;
    for (int16_t value : expected) {
      EXPECT_EQ(rand_next(seed), value);
      EXPECT_EQ(seed, value);
    }
  }
}

TEST(BasicOps, RandomRangeStaysBelowItsBound) {
  int16_t seed = 12345;
  EXPECT_EQ(rand_range(21, seed), 6);
  EXPECT_EQ(rand_range(21, seed), 14);
  // The largest draw, 32767, maps to n - 1 for every n. The seed before it is
  // (32767 - 259) / 521 modulo 2^16 (0x2c39 is the inverse of 521).
  const int16_t before_max = static_cast<int16_t>(((32767u - 259u) * 0x2c39u) & 0xffffu);
  int16_t probe = before_max;
  ASSERT_EQ(rand_next(probe), 32767);
  for (int n = 1; n <= 32767; ++n) {
    int16_t s = before_max;
    ASSERT_EQ(rand_range(static_cast<int16_t>(n), s), n - 1) << n;
  }
}

// The sum runs from 0.0 in ascending index order: 1e16 + 1 rounds back to 1e16, so only
// that order leaves the last 1; pairs or a reversed sum give 0.
TEST(BasicOps, DotProductSumsInAscendingOrder) {
  const double a[4] = {1e16, 1.0, -1e16, 1.0};
  const double ones[4] = {1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(dot_product(a, ones, 4), 1.0);
  EXPECT_EQ(dot_product(a, ones, 0), 0.0);
  EXPECT_EQ(dot_product(a, ones, -1), 0.0);
}

// Below -32767.5 gives -32768, above 32766.5 gives 32767, every other value (the limits
// themselves included) passes unrounded.
TEST(BasicOps, ExcitationLimitsAtTheirEdges) {
  const double up = std::numeric_limits<double>::infinity();
  const struct {
    double x, expected;
  } cases[] = {{32766.5, 32766.5},   {std::nextafter(32766.5, up), 32767.0},
               {-32767.5, -32767.5}, {std::nextafter(-32767.5, -up), -32768.0},
               {40000.0, 32767.0},   {-1e300, -32768.0},
               {up, 32767.0},        {-up, -32768.0},
               {1.25, 1.25},         {-0.75, -0.75}};
  for (const auto& c : cases) EXPECT_EQ(clip_excitation(c.x), c.expected) << c.x;
}

}  // namespace
}  // namespace g7231
