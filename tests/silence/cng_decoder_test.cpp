#include "codec/silence/cng_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec/common/basic_ops.h"
#include "codec/common/codec_state.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/silence/cng_excitation.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {
namespace {

class CngDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_decoder(dec);
    init_cng_decoder(cng);
  }

  // Decodes one comfort-noise frame and records its type as the decoder pipeline does.
  void decode(FrameType ftype, int sid_gain_index = 0, int lsp_index = 0) {
    FrameParams params{};
    params.lsp_index = lsp_index;
    params.sub[0].fcb_gain_index = sid_gain_index;
    cng_decode(fastest_vector_path(), compiled_table_set(), cng, dec, ftype, params, out, lpc, rate_63);
    cng.prev_ftype = ftype;
  }

  CngDecoderState cng;
  DecoderState dec;
  double out[frame_length] = {};
  double lpc[subframe_count][lpc_order] = {};
};

TEST_F(CngDecodeTest, UntransmittedFirstFrameIsSilent) {
  decode(frame_untransmitted);

  EXPECT_EQ(cng.sid_gain, 0.0);
  EXPECT_EQ(cng.cur_gain, 0.0);
  for (double v : out) ASSERT_EQ(v, 0.0);
  double expected_lpc[subframe_count][lpc_order];
  lsp_interpolate(expected_lpc, lsp_dc, lsp_dc);
  for (int s = 0; s < subframe_count; ++s) {
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(lpc[s][i], expected_lpc[s][i]);
  }
}

// A SID frame right after speech plays at its own level at once, with its spectrum
// reached over one frame from the previous vector.
TEST_F(CngDecodeTest, SidFirstFrameStartsAtItsLevel) {
  const int lsp_index = 0x010203;
  decode(frame_sid, 40, lsp_index);

  EXPECT_EQ(cng.cur_gain, 160.0);
  double first_pair = 0.0;
  for (int n = 0; n < 120; ++n) first_pair += out[n] * out[n];
  const double target = 160.0 * 160.0 * 120.0;
  EXPECT_NEAR(first_pair, target, target * 1e-12);

  double sid_lsp[lpc_order];
  lsp_dequantize(compiled_table_set(), sid_lsp, lsp_dc, lsp_index, 0);
  double expected_lpc[subframe_count][lpc_order];
  lsp_interpolate(expected_lpc, sid_lsp, lsp_dc);
  for (int i = 0; i < lpc_order; ++i) {
    EXPECT_EQ(cng.sid_lsp[i], sid_lsp[i]);
    EXPECT_EQ(dec.prev_lsp[i], sid_lsp[i]);
  }
  for (int s = 0; s < subframe_count; ++s) {
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(lpc[s][i], expected_lpc[s][i]);
  }
  for (int k = 0; k < history_length; ++k) {
    EXPECT_EQ(dec.excitation_history[k], out[frame_length - history_length + k]);
  }
}

TEST_F(CngDecodeTest, LaterSidFramesApproachTheirLevel) {
  decode(frame_sid, 48);
  EXPECT_EQ(cng.cur_gain, 224.0);
  decode(frame_sid, 16);
  EXPECT_EQ(cng.cur_gain, 200.0);
}

// After speech, sid_gain holds the last excitation energy; the first untransmitted
// frame turns it into a level, later untransmitted frames keep the target.
TEST_F(CngDecodeTest, UntransmittedFramesFollowTheLastTarget) {
  cng.sid_gain = 1.2e5;
  decode(frame_untransmitted);
  EXPECT_EQ(cng.sid_gain, 32.0);
  EXPECT_EQ(cng.cur_gain, 32.0);

  decode(frame_sid, 48);
  EXPECT_EQ(cng.cur_gain, 56.0);  // 0.875 * 32 + 0.125 * 224

  decode(frame_untransmitted);
  EXPECT_EQ(cng.sid_gain, 224.0);
  EXPECT_EQ(cng.cur_gain, 77.0);  // 0.875 * 56 + 0.125 * 224
}

// The noise runs on from frame to frame: each frame takes the next 30 draws.
TEST_F(CngDecodeTest, SeedRunsOnAcrossFrames) {
  decode(frame_sid, 40);
  decode(frame_untransmitted);

  int16_t expected = cng_seed_start;
  for (int draw = 0; draw < 60; ++draw) rand_next(expected);
  EXPECT_EQ(cng.cng_seed, expected);
}

TEST_F(CngDecodeTest, InitRestoresStartState) {
  decode(frame_sid, 48, 0x0a0b0c);
  init_cng_decoder(cng);

  EXPECT_EQ(cng.cur_gain, 0.0);
  EXPECT_EQ(cng.prev_ftype, frame_active);
  EXPECT_EQ(cng.sid_gain, 0.0);
  EXPECT_EQ(cng.cng_seed, cng_seed_start);
  for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(cng.sid_lsp[i], lsp_dc[i]);
}

}  // namespace
}  // namespace g7231
