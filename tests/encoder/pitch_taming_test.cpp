// Pitch taming: the zone range and thresholds of the check, and the zone update rules.
#include "codec/encoder/pitch_taming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "codec/common/codec_state.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/pitch_gain_tables.h"

namespace g7231 {
namespace {

// The taming zones of a fresh encoder, every one at its floor.
class PitchTaming : public ::testing::Test {
 protected:
  void SetUp() override { reset_zones(); }
  void reset_zones() { std::fill(error, error + taming_zones, taming_error_floor); }
  double error[taming_zones];
};

TEST_F(PitchTaming, FreshEncoderOpensAllRows) {
  for (const auto& [lo, hi] : {std::pair{17, 20}, {59, 62}, {139, 141}, {140, 143}}) {
    EXPECT_EQ(taming_check(error, 0, lo, hi), 127) << lo << " " << hi;
  }
}

TEST_F(PitchTaming, CheckThresholds) {
  const struct {
    double error;
    int16_t sine;
    int expected;
  } cases[] = {{128.5, 0, 0},     {128.0, 0, 0}, {127.0, 0, 1},       {100.25, 0, 27},
               {256.0, 0, 0},     {0.5, 0, 127}, {0.5, INT16_MIN, 0}, {0.5, static_cast<int16_t>(0x8001), 0},
               {0.5, 0x7fff, 127}};
  for (const auto& c : cases) {
    reset_zones();
    error[0] = c.error;
    EXPECT_EQ(taming_check(error, c.sine, 20, 40), c.expected) << c.error << " sine " << c.sine;
  }
}

// Zones (lo - 61) / 30 (0 when lo <= 61) up to (hi + 2) / 30 are consulted.
TEST_F(PitchTaming, CheckReadsTheZonesTheLagsReach) {
  const struct {
    int lo, hi, zone;
    bool consulted;
  } cases[] = {{17, 19, 0, true},    {17, 19, 1, false},   {17, 27, 1, false},  {17, 28, 1, true},
               {61, 62, 0, true},    {90, 100, 0, true},   {91, 100, 0, false}, {91, 100, 1, true},
               {139, 141, 1, false}, {139, 141, 2, true},  {139, 141, 4, true}, {139, 141, 3, true},
               {120, 123, 1, true},  {121, 123, 1, false}, {140, 143, 4, true}};
  for (const auto& c : cases) {
    reset_zones();
    error[c.zone] = 200.0;
    EXPECT_EQ(taming_check(error, 0, c.lo, c.hi), c.consulted ? 0 : 127) << c.lo << " " << c.hi << " zone " << c.zone;
  }
}

constexpr double initial[taming_zones] = {1.0, 7.0, 3.0, 9.0, 5.0};

double grown(double beta, int zone) { return beta * initial[zone] + taming_error_floor; }

// New zones 0 and 1 for each lag; the older estimates move two zones on.
TEST_F(PitchTaming, UpdateZonesByLag) {
  constexpr int row = 20;
  const double beta = taming_gain170[row];
  const struct {
    int base_lag, lag_offset, zone0a, zone0b, zone1a, zone1b;
  } cases[] = {
      // w0 = max(T(zone0a), T(zone0b)), w1 = max(T(zone1a), T(zone1b)).
      {58, 0, 0, 1, 0, 1},   // L = 57 (iz 1): the larger of zones 0 and 1
      {60, 0, 0, 1, 0, 1},   // L = 59
      {60, 1, 0, 0, 1, 1},   // L = 60: zone 0 from zone 0, zone 1 from zone 1
      {61, 0, 0, 0, 1, 1},   // L = 60 from another base lag
      {90, 1, 1, 1, 2, 2},   // L = 90
      {120, 1, 2, 2, 3, 3},  // L = 120
      {91, 0, 1, 1, 2, 2},   // L = 90 through the offset
      {91, 1, 1, 2, 2, 3},   // L = 91 (iz 3)
      {100, 1, 1, 2, 3, 2},  // L = 100
      {141, 3, 2, 3, 4, 3},  // L = 143 (iz 4)
      {143, 3, 2, 3, 4, 3},  // L = 145, a comfort-noise lag
  };
  for (const auto& c : cases) {
    std::copy(initial, initial + taming_zones, error);
    taming_update(compiled_table_set(), error, c.base_lag, c.lag_offset, row, rate_63);
    const double* e = error;
    EXPECT_EQ(e[0], std::max(grown(beta, c.zone0a), grown(beta, c.zone0b))) << c.base_lag << "+" << c.lag_offset;
    EXPECT_EQ(e[1], std::max(grown(beta, c.zone1a), grown(beta, c.zone1b))) << c.base_lag << "+" << c.lag_offset;
    EXPECT_EQ(e[2], initial[0]);
    EXPECT_EQ(e[3], initial[1]);
    EXPECT_EQ(e[4], initial[2]);
  }
}

// Lags up to 30 only look at zone 0; the gain comes from the base lag's codebook.
TEST_F(PitchTaming, UpdateShortLagsAndGainChoice) {
  constexpr int row = 1;
  const struct {
    int rate, base_lag, lag_offset;
    const double* gains;
  } cases[] = {
      {rate_63, 18, 0, taming_gain85},   // L = 17
      {rate_63, 30, 1, taming_gain85},   // L = 30
      {rate_63, 57, 3, taming_gain85},   // L = 59, base lag 57
      {rate_63, 58, 0, taming_gain170},  // L = 57, base lag 58
      {rate_53, 18, 1, taming_gain170},
  };
  for (const auto& c : cases) {
    std::copy(initial, initial + taming_zones, error);
    taming_update(compiled_table_set(), error, c.base_lag, c.lag_offset, row, c.rate);
    const int lag = c.base_lag + c.lag_offset - 1;
    const double expected = lag <= 30 ? grown(c.gains[row], 0) : grown(c.gains[row], 1);
    EXPECT_EQ(error[0], expected) << c.rate << " " << c.base_lag;
    EXPECT_EQ(error[1], expected) << c.rate << " " << c.base_lag;
  }
}

TEST_F(PitchTaming, GrowthStopsAt256) {
  double previous = error[0];
  int updates = 0;
  while (error[0] < 256.0 && updates < 100) {
    taming_update(compiled_table_set(), error, 40, 1, pitch_cb85_rows - 1, rate_63);
    EXPECT_GT(error[0], previous);
    previous = error[0];
    ++updates;
  }
  ASSERT_LT(updates, 100);
  for (int i = 0; i < 5; ++i) taming_update(compiled_table_set(), error, 40, 1, pitch_cb85_rows - 1, rate_63);
  for (const double e : error) EXPECT_EQ(e, 256.0);
  EXPECT_EQ(taming_check(error, 0, 39, 41), 0);
}

}  // namespace
}  // namespace g7231
