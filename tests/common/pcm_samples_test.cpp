// Rounding of the codec's double samples to 16-bit PCM, one at a time and in
// runs: a run gives the same integers as rounding each value, for every value
// round_to_pcm treats specially, in every position, whatever the run's length.
#include "codec/common/pcm_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace g7231 {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(PcmSamples, RoundsHalvesAwayFromZeroAndSaturates) {
  const std::vector<std::pair<double, int>> cases = {
      {0.5, 1},          {-0.5, -1},         {0.49, 0},       {-0.49, 0},          {2.5, 3},
      {-2.5, -3},        {32766.4, 32766},   {32766.5, 32767}, {40000.0, 32767},   {-32767.5, -32768},
      {-32767.6, -32768}, {-1.0e9, -32768},  {nan, 0},         {inf, 32767},        {-inf, -32768}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(round_to_pcm(x), expected) << x;
}

TEST(PcmSamples, RunsRoundAsEachSampleRounds) {
  const std::vector<double> edges = {0.0,      -0.0,     0.5,      -0.5,     0.49999999999999994,
                                     -2.5,     2.5,      32766.4,  32766.5,  32766.6,
                                     32767.0,  32767.5,  40000.0,  -32767.4, -32767.5,
                                     -32767.6, -32768.0, -32768.5, -1.0e9,   1.0e300,
                                     inf,      -inf,     nan,      -nan,     4.9e-324};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> wide(-40000.0, 40000.0);
  std::vector<double> samples = edges;
  for (int i = 0; i < 240; ++i) samples.push_back(wide(rng));
  // Every start and length, so that each value passes through every lane and the tail.
  for (size_t start = 0; start < 4; ++start) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}, samples.size() - start}) {
      std::vector<int16_t> pcm(length, 0x5555);
      round_samples_to_pcm(pcm.data(), samples.data() + start, static_cast<int>(length));
      for (size_t i = 0; i < length; ++i)
        ASSERT_EQ(pcm[i], round_to_pcm(samples[start + i]))
            << "sample " << samples[start + i] << " at " << i << " of " << length;
    }
  }
}

}  // namespace
}  // namespace g7231
