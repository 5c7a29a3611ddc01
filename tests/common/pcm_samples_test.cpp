// Rounding of the codec's double samples to 16-bit PCM.
#include "codec/common/pcm_samples.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace g7231 {
namespace {

TEST(PcmSamples, RoundsHalvesAwayFromZeroAndSaturates) {
  const std::vector<std::pair<double, int>> cases = {{0.5, 1},
                                                     {-0.5, -1},
                                                     {0.49, 0},
                                                     {-0.49, 0},
                                                     {2.5, 3},
                                                     {-2.5, -3},
                                                     {32766.4, 32766},
                                                     {32766.5, 32767},
                                                     {40000.0, 32767},
                                                     {-32767.5, -32768},
                                                     {-32767.6, -32768},
                                                     {-1.0e9, -32768},
                                                     {std::numeric_limits<double>::quiet_NaN(), 0},
                                                     {std::numeric_limits<double>::infinity(), 32767},
                                                     {-std::numeric_limits<double>::infinity(), -32768}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(round_to_pcm(x), expected) << x;
}

}  // namespace
}  // namespace g7231
