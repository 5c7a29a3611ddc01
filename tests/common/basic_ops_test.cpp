// Shared operations and the start-up state of the codec records.
#include "codec/common/basic_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/common/codec_state.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {
namespace {

TEST(BasicOps, RandomSequencesFromKnownSeeds) {
  const std::vector<std::pair<int16_t, std::vector<int16_t>>> cases = {
      {12345, {9476, 22055, 22114, -12683, 11552, -10461}},
      {0, {259, 4126, -12783, 24988, -22657, -7558}}};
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

TEST(BasicOps, DotProductAndExcitationLimits) {
  const double a[3] = {1.0, 2.0, 3.0};
  EXPECT_EQ(dot_product(a, a, 0), 0.0);
  EXPECT_EQ(dot_product(a, a, 3), 14.0);
  const std::vector<std::pair<double, double>> clips = {
      {40000.0, 32767.0}, {32766.5, 32766.5}, {32766.6, 32767.0}, {-32767.5, -32767.5}, {-32767.6, -32768.0}, {1.25, 1.25}};
  for (const auto& [x, expected] : clips) EXPECT_EQ(clip_excitation(x), expected) << x;
}

TEST(CodecState, InitialisationSetsTheStartValues) {
  EncoderState encoder{};
  DecoderState decoder{};
  encoder.hp_prev_in = 5.0;
  encoder.excitation_history[3] = 7.0;
  decoder.erasure_count = 2;
  decoder.synth_memory[0] = 1.0;
  init_encoder(encoder);
  init_decoder(decoder);
  for (int i = 0; i < lpc_order; ++i) {
    EXPECT_EQ(encoder.prev_lsp[i], lsp_dc[i]);
    EXPECT_EQ(decoder.prev_lsp[i], lsp_dc[i]);
  }
  for (double e : encoder.taming_error) EXPECT_EQ(e, 3.81464e-06);
  EXPECT_EQ(encoder.hp_prev_in, 0.0);
  EXPECT_EQ(encoder.excitation_history[3], 0.0);
  EXPECT_EQ(decoder.pf_gain, 1.0);
  EXPECT_EQ(decoder.erasure_count, 0);
  EXPECT_EQ(decoder.synth_memory[0], 0.0);
}

}  // namespace
}  // namespace g7231
