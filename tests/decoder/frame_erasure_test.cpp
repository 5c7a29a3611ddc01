// Concealment of erased frames: the voicing lag search and the regenerated excitation.
#include "codec/decoder/frame_erasure.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/common/basic_ops.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

constexpr int window = 265;  // first of the frame's last 120 samples
constexpr int span_start = frame_buffer_length - concealment_span;

TEST(FindConcealmentLag, SearchesThreeLagsAroundTheCappedLag) {
  struct Case {
    int lag;
    std::vector<int> distances;
    int expected;
  };
  const std::vector<Case>
      cases =
          {
              {141, {144}, 144}, {141, {145}, 0}, {141, {138}, 138},  {141, {137}, 0},
              {150, {145}, 145}, {150, {138}, 0}, {18, {15}, 15},     {18, {21}, 21},
              {18, {14}, 0},     {18, {22}, 0},   {18, {16, 20}, 16},  // equal correlations keep the smaller lag
          };
  for (const Case& c : cases) {
    double exc[frame_buffer_length] = {};
    exc[window] = 1.0;
    for (const int d : c.distances) exc[window - d] = 1.0;
    for (VectorPath path : testing::supported_vector_paths()) {
      EXPECT_EQ(find_concealment_lag(path, exc + span_start, c.lag), c.expected)
          << "lag " << c.lag << " at " << c.distances[0];
    }
    EXPECT_EQ(concealment_energy(exc + span_start), 1.0);
  }
}

// One unit sample in the window and one at lag 141 give r = 1 and E = 1; extra
// samples later in the lagged segment (where no candidate lag looks) raise EL. Voiced needs r^2 > 0.125 E EL, so EL = 8
// is the first unvoiced case.
TEST(FindConcealmentLag, VoicingNeedsSquaredCorrelationAboveOneEighth) {
  for (const int extra : {6, 7}) {
    double exc[frame_buffer_length] = {};
    exc[window] = 1.0;
    exc[window - 141] = 1.0;
    for (int k = 1; k <= extra; ++k) exc[window - 141 + 10 + k] = 1.0;
    for (VectorPath path : testing::supported_vector_paths()) {
      EXPECT_EQ(find_concealment_lag(path, exc + span_start, 141), extra == 6 ? 141 : 0) << extra;
    }
  }
}

TEST(FindConcealmentLag, ZeroExcitationIsUnvoicedWithZeroEnergy) {
  double exc[frame_buffer_length] = {};
  for (VectorPath path : testing::supported_vector_paths()) {
    EXPECT_EQ(find_concealment_lag(path, exc + span_start, 60), 0);
  }
  EXPECT_EQ(concealment_energy(exc + span_start), 0.0);
}

void fill_history(double exc[frame_buffer_length]) {
  for (int i = 0; i < frame_buffer_length; ++i) exc[i] = i < history_length ? 10.0 * i - 700.0 : 9999.0;
}

// The last index samples of the history are continued periodically, then attenuated.
TEST(RegenerateExcitation, VoicedRepeatsTheHistoryAtTheLagTimesThreeQuarters) {
  for (const int16_t index : {int16_t{50}, int16_t{145}}) {
    double exc[frame_buffer_length];
    fill_history(exc);
    double out[frame_length];
    int16_t seed = 77;
    regenerate_excitation(out, exc, index, 5.0, 1, seed);
    for (int i = 0; i < frame_length; ++i) {
      const double source = 10.0 * (history_length - index + i % index) - 700.0;
      EXPECT_EQ(out[i], source * 0.75) << "index " << index << " i " << i;
      EXPECT_EQ(exc[history_length + i], out[i]);
    }
    for (int i = 0; i < history_length; ++i) EXPECT_EQ(exc[i], 10.0 * i - 700.0);
    EXPECT_EQ(seed, 77);
  }
}

TEST(RegenerateExcitation, UnvoicedPlaysScaledNoiseAndClearsTheBuffer) {
  double exc[frame_buffer_length];
  fill_history(exc);
  double out[frame_length];
  int16_t seed = 0;
  regenerate_excitation(out, exc, 0, 6.0, 1, seed);
  EXPECT_EQ(out[0], 259 * 6.0 * 3.0517578125e-05);
  EXPECT_EQ(out[1], 4126 * 6.0 * 3.0517578125e-05);
  EXPECT_EQ(out[2], -12783 * 6.0 * 3.0517578125e-05);
  int16_t expected_seed = 0;
  for (int i = 0; i < frame_length; ++i) rand_next(expected_seed);
  EXPECT_EQ(seed, expected_seed);
  for (int i = 0; i < frame_buffer_length; ++i) EXPECT_EQ(exc[i], 0.0) << i;
}

TEST(RegenerateExcitation, ThirdErasureIsSilentWhateverTheLag) {
  for (const int16_t index : {int16_t{0}, int16_t{60}}) {
    double exc[frame_buffer_length];
    fill_history(exc);
    double out[frame_length];
    for (double& v : out) v = 1.0;
    int16_t seed = 5;
    regenerate_excitation(out, exc, index, 6.0, 3, seed);
    for (int i = 0; i < frame_length; ++i) EXPECT_EQ(out[i], 0.0);
    for (int i = 0; i < frame_buffer_length; ++i) EXPECT_EQ(exc[i], 0.0);
    EXPECT_EQ(seed, 5);
  }
}

}  // namespace
}  // namespace g7231
