// Shared operations against their stated values, and the start-up state of the codec records.
#include "codec/common/basic_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "codec/common/codec_state.h"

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

// Every field of both records at its start value, whatever the record held before.
TEST(CodecState, InitialisationSetsEveryFieldToItsStartValue) {
  const double mean_lsp[lpc_order] = {24.4609, 36.8828, 60.0781, 84.4219, 108.375,
                                      128.867, 154.312, 173.906, 199.094, 216.547};
  auto all = [](const auto& field, double value) {
    return std::all_of(std::begin(field), std::end(field), [value](double x) { return x == value; });
  };
  EncoderState encoder;
  DecoderState decoder;
  std::memset(static_cast<void*>(&encoder), 0xff, sizeof encoder);  // NaN in every double, -1 in every integer
  std::memset(static_cast<void*>(&decoder), 0xff, sizeof decoder);
  init_encoder(encoder);
  init_decoder(decoder);

  EXPECT_TRUE(std::equal(std::begin(mean_lsp), std::end(mean_lsp), encoder.prev_lsp));
  EXPECT_TRUE(all(encoder.taming_error, 3.81464e-06));
  EXPECT_EQ(encoder.hp_prev_in, 0.0);
  EXPECT_EQ(encoder.hp_prev_out, 0.0);
  EXPECT_TRUE(all(encoder.weighted_history, 0.0));
  EXPECT_TRUE(all(encoder.ringing_history, 0.0));
  EXPECT_TRUE(all(encoder.excitation_history, 0.0));
  EXPECT_TRUE(all(encoder.lpc_history, 0.0));
  EXPECT_TRUE(all(encoder.wf_fir_memory, 0.0));
  EXPECT_TRUE(all(encoder.wf_iir_memory, 0.0));
  EXPECT_TRUE(all(encoder.ring_fir_memory, 0.0));
  EXPECT_TRUE(all(encoder.ring_iir_memory, 0.0));
  EXPECT_EQ(encoder.sine_detector, 0);

  EXPECT_TRUE(std::equal(std::begin(mean_lsp), std::end(mean_lsp), decoder.prev_lsp));
  EXPECT_EQ(decoder.pf_gain, 1.0);
  EXPECT_EQ(decoder.erasure_count, 0);
  EXPECT_EQ(decoder.interp_gain, 0.0);
  EXPECT_EQ(decoder.interp_index, 0);
  EXPECT_EQ(decoder.erasure_seed, 0);
  EXPECT_EQ(decoder.pf_parcor, 0.0);
  EXPECT_TRUE(all(decoder.excitation_history, 0.0));
  EXPECT_TRUE(all(decoder.synth_memory, 0.0));
  EXPECT_TRUE(all(decoder.pf_fir_memory, 0.0));
  EXPECT_TRUE(all(decoder.pf_iir_memory, 0.0));
}

}  // namespace
}  // namespace g7231
