#include "codec/silence/sid_gain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "codec/tables/sid_gain_tables.h"

namespace g7231 {
namespace {

TEST(SidGainDequantize, SegmentLevels) {
  const struct {
    int16_t index;
    double level;
  } cases[] = {{0, 0.0}, {15, 30.0}, {16, 32.0}, {31, 92.0}, {32, 96.0}, {47, 216.0}, {48, 224.0}, {63, 344.0}};
  for (const auto& c : cases) EXPECT_EQ(sid_gain_dequantize(c.index), c.level) << "index " << c.index;
}

TEST(SidGainQuantize, SingleExcitationEnergy) {
  const struct {
    double energy;
    int16_t index;
  } cases[] = {
      {0.0, 0},      // silence
      {240.0, 0},    // mean square just below 2: level 0 is nearer than level 2
      {360.0, 1},    // mean square just below 3: level 2
      {12000.0, 5},  // level 10
      {1.2e5, 16},   // 999.96: 32^2 = 1024 is nearer than 30^2 = 900
      {1.4e7, 63},   // above the top limit
      {1e30, 63},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sid_gain_quantize(&c.energy, 0), c.index) << "energy " << c.energy;
  }
}

// Frame energies whose normalised mean is exactly a: the first energy is searched
// around its nominal value, the others are given.
std::array<double, 3> energies_with_mean(int16_t n, double a, double second, double third) {
  std::array<double, 3> v = {0.0, second, third};
  const auto mean = [&](double first) {
    const double rest[3] = {first, second, third};
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += rest[k];
    return sum * sid_gain_norm[n];
  };
  const double nominal = a / sid_gain_norm[n] - second - third;
  double up = nominal;
  double down = nominal;
  for (int step = 0; step < 4096; ++step) {
    if (mean(up) == a) {
      v[0] = up;
      return v;
    }
    if (mean(down) == a) {
      v[0] = down;
      return v;
    }
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
  }
  ADD_FAILURE() << "no energies give the mean " << a << " exactly";
  return v;
}

// Exact levels and exact midpoints between squared levels: a tie goes up when the
// search ends below the mean, down when it ends above.
TEST(SidGainQuantize, FrameEnergiesLevelsAndTies) {
  const struct {
    int16_t n;
    double a;
    int16_t index;
  } cases[] = {
      {1, 10.0, 2},       // between 2^2 and 4^2, search ends on 2 below: up to 4
      {2, 26.0, 2},       // between 4^2 and 6^2, search ends on 6 above: down to 4
      {2, 962.0, 16},     // between 30^2 and 32^2: up into the next segment
      {1, 1024.0, 16},    // lowest level of the middle segment
      {3, 1160.0, 16},    // between 32^2 and 36^2: down to 32
      {3, 9216.0, 32},    // lowest level of the top segment
      {1, 50176.0, 48},   // 224^2
      {3, 115616.0, 62},  // between 336^2 and 344^2: down to 336
      {3, 115616.5, 63},  // just above that midpoint, still below the top limit
      {2, 115617.0, 63},  // the top limit itself
  };
  for (const auto& c : cases) {
    const auto values = energies_with_mean(c.n, c.a, c.n > 1 ? 0.125 : 0.0, c.n > 2 ? 0.0625 : 0.0);
    EXPECT_EQ(sid_gain_quantize(values.data(), c.n), c.index) << "n " << c.n << " mean " << c.a;
  }
}

// Every level is its own nearest level, including the first one of each segment.
TEST(SidGainQuantize, RecoversEveryLevel) {
  for (int16_t k = 0; k < 64; ++k) {
    const double level = sid_gain_dequantize(k);
    const auto values = energies_with_mean(1, level * level, 0.0, 0.0);
    EXPECT_EQ(sid_gain_quantize(values.data(), 1), k);
  }
}

}  // namespace
}  // namespace g7231
