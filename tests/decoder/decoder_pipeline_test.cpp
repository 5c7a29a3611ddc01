// Decoder frame pipeline: classification, concealment across erasures, the values kept
// for comfort noise, and robustness against arbitrary bytes.
#include "codec/decoder/decoder_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/codec_state.h"
#include "codec/common/fixed_excitation.h"
#include "codec/common/lsp_decoder.h"
#include "codec/common/rates.h"
#include "codec/decoder/formant_postfilter.h"
#include "codec/decoder/pitch_postfilter.h"
#include "codec/decoder/synthesis_filter.h"
#include "codec/silence/cng_decoder.h"
#include "codec/silence/cng_excitation.h"
#include "codec/tables/lsp_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// A decoder channel at start-up.
class DecoderPipeline : public ::testing::Test {
 protected:
  void SetUp() override { init_decoder_channel(ch); }

  // An active frame with both lags at lag and the same gains in every subframe.
  static FrameParams active_frame(int lag, int gain_index, int fcb_gain_index) {
    FrameParams p{};
    p.olp_lag[0] = lag;
    p.olp_lag[1] = lag;
    for (SubframeParams& sub : p.sub) {
      sub.lag_offset = 1;
      sub.gain_index = gain_index;
      sub.fcb_gain_index = fcb_gain_index;
    }
    return p;
  }

  void decode(const FrameParams& params, FrameType ftype, int rate) {
    uint8_t bytes[coded_frame_bytes];
    pack_frame(params, bytes, ftype, rate);
    decode_frame(ch, out, bytes, 0);
  }

  void decode_sid(int gain_index) {
    FrameParams p{};
    p.sub[0].fcb_gain_index = gain_index;
    decode(p, frame_sid, ch.rate);
  }

  void decode_lost() {
    const uint8_t bytes[coded_frame_bytes] = {};
    decode_frame(ch, out, bytes, 1);
  }

  // A frame of all-zero excitation at 6.3 kbit/s: position codes at their limits give
  // no pulses, gain_index 0 no pitch contribution. The first half's pulse level is 10.
  void decode_zero_frame(int fcb_gain_index) {
    FrameParams p = active_frame(60, 0, fcb_gain_index);
    p.lsp_index = 0x010203;
    p.sub[0].fcb_gain_index = 10;
    p.sub[1].fcb_gain_index = 10;
    p.sub[0].pulse_positions = 593775;
    p.sub[1].pulse_positions = 142506;
    p.sub[2].pulse_positions = 593775;
    p.sub[3].pulse_positions = 142506;
    decode(p, frame_active, rate_63);
  }

  // A history with period 60: a fundamental of the given amplitude and a second harmonic
  // of a third of it.
  void fill_periodic_history(double amplitude) {
    for (int i = 0; i < history_length; ++i) {
      const double phase = 2.0 * M_PI * (i % 60) / 60.0;
      ch.state.excitation_history[i] = amplitude * (std::sin(phase) + std::sin(2.0 * phase + 1.0) / 3.0);
    }
  }

  DecoderChannel ch;
  double out[frame_length] = {};
};

TEST_F(DecoderPipeline, ErasedFirstFrameIsSilentAndLeavesAZeroHistory) {
  FrameParams rejected = active_frame(142, 0, 0);  // lag code 124 cannot be carried
  for (const bool lost : {true, false}) {
    SetUp();
    if (lost) {
      decode_lost();
    } else {
      decode(rejected, frame_active, rate_63);
    }
    for (int i = 0; i < frame_length; ++i) EXPECT_EQ(out[i], 0.0) << i;
    for (const double v : ch.state.excitation_history) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(ch.state.erasure_count, 1);
    EXPECT_EQ(ch.state.interp_gain, 0.0);
    EXPECT_EQ(ch.state.interp_index, 0);
    EXPECT_EQ(ch.cng.prev_ftype, frame_active);
    EXPECT_EQ(ch.cng.cng_seed, cng_seed_start);
  }
}

// A 60-sample periodic history carried on by a strong pitch gain: the frame is voiced
// at lag 60, which the first erasure finds. Erasures then repeat its last period at 0.75,
// 0.5625, then silence.
TEST_F(DecoderPipeline, ThreeErasuresAfterVoicedSpeechFadeToSilence) {
  fill_periodic_history(300.0);
  FrameParams voiced = active_frame(60, 169, 0);
  voiced.olp_lag[0] = 100;  // the concealment lag is searched around the second half's lag
  decode(voiced, frame_active, rate_53);
  EXPECT_EQ(ch.state.pending_lag, 60);
  EXPECT_EQ(ch.state.erasure_count, 0);
  EXPECT_EQ(ch.state.interp_gain, 2.0);

  double good[history_length];
  std::memcpy(good, ch.state.excitation_history, sizeof good);
  // Sample j of the history after an erasure continues the last period of the good frame.
  auto period_sample = [&](int j) { return good[85 + (95 + j) % 60]; };

  decode_lost();
  ASSERT_EQ(ch.state.interp_index, 60);
  EXPECT_EQ(ch.state.pending_lag, 0);
  EXPECT_EQ(ch.state.erasure_count, 1);
  EXPECT_EQ(ch.state.interp_gain, 1.5);
  for (int j = 0; j < history_length; ++j) EXPECT_EQ(ch.state.excitation_history[j], period_sample(j) * 0.75) << j;

  decode_lost();
  EXPECT_EQ(ch.state.erasure_count, 2);
  for (int j = 0; j < history_length; ++j) {
    EXPECT_EQ(ch.state.excitation_history[j], period_sample(j) * 0.75 * 0.75) << j;
  }

  for (const int count : {3, 3}) {
    decode_lost();
    EXPECT_EQ(ch.state.erasure_count, count);
    for (const double v : ch.state.excitation_history) EXPECT_EQ(v, 0.0);
  }
  EXPECT_EQ(ch.state.interp_gain, 2.0 * 0.75 * 0.75 * 0.75 * 0.75);

  FrameParams next = active_frame(60, 169, 0);
  next.sub[2].fcb_gain_index = 5;
  next.sub[3].fcb_gain_index = 8;
  decode(next, frame_active, rate_53);
  EXPECT_EQ(ch.state.erasure_count, 0);
  EXPECT_EQ(ch.state.interp_gain, 26.0);  // level (5 + 8) div 2 of the last two subframes
}

// Pitch gain row 169 (taps summing to about 2.24) lets a large periodic excitation
// grow past the 16-bit range; the history keeps it clipped on every path, whether the
// excitation passes only the top of the range or only the bottom.
TEST_F(DecoderPipeline, GoodFrameHistoryIsClipped) {
  for (const VectorPath path : testing::supported_vector_paths()) {
    for (const double sign : {1.0, -1.0}) {
      SetUp();
      ch.vector_path = path;
      fill_periodic_history(20000.0);
      for (double& v : ch.state.excitation_history) v = sign * std::fabs(v);
      decode(active_frame(60, 169, 0), frame_active, rate_53);
      int at_limit = 0;
      for (const double v : ch.state.excitation_history) {
        EXPECT_GE(v, -32768.0);
        EXPECT_LE(v, 32767.0);
        at_limit += v == (sign > 0.0 ? 32767.0 : -32768.0);
      }
      EXPECT_GT(at_limit, 0) << vector_path_name(path) << " " << sign;
    }
  }
}

// Subframe 0 grows past the 16-bit range; subframe 1 (pitch row 1, taps summing to
// 0.194213, pulses of amplitude 2) takes its pitch contribution from the unclipped
// values, which a clipped subframe 0 could not reach.
TEST_F(DecoderPipeline, LaterSubframesBuildOnTheUnclippedExcitation) {
  fill_periodic_history(20000.0);
  FrameParams p = active_frame(60, 1, 0);
  p.sub[0].gain_index = 169;
  decode(p, frame_active, rate_53);
  double peak = 0.0;
  for (int j = 0; j < 25; ++j) peak = std::max(peak, std::fabs(ch.state.excitation_history[j]));
  EXPECT_GT(peak, 0.194213 * 32768.0 + 2.0);
}

// The pitch postfilter takes its weights from the excitation as decoded, past the
// 16-bit range, and applies them to the clipped excitation: the frame rebuilt stage by
// stage in that order gives the decoder's output bit for bit.
TEST_F(DecoderPipeline, PitchPostfilterWeighsTheUnclippedAndFiltersTheClippedExcitation) {
  fill_periodic_history(20000.0);
  uint8_t bytes[coded_frame_bytes];
  pack_frame(active_frame(60, 169, 0), bytes, frame_active, rate_53);
  DecoderChannel ref = ch;
  decode_frame(ch, out, bytes, 0);

  FrameType ftype = frame_untransmitted;
  int rate = rate_63;
  const FrameParams p = unpack_frame(bytes, ftype, rate, 0);
  const VectorPath path = ref.vector_path;
  double buffer[frame_buffer_length];
  std::copy(ref.state.excitation_history, ref.state.excitation_history + history_length, buffer);
  for (int s = 0; s < subframe_count; ++s) {
    double* x = buffer + history_length + subframe_length * s;
    double pitch[subframe_length];
    decode_fixed_excitation(*ref.tables, x, p.sub[s], p.olp_lag[s / 2], s, rate);
    decode_adaptive_excitation(path, *ref.tables, pitch, buffer + subframe_length * s, p.olp_lag[s / 2],
                               p.sub[s].lag_offset, p.sub[s].gain_index, rate);
    for (int n = 0; n < subframe_length; ++n) x[n] += pitch[n];
  }
  PitchPostfilterParams pf[subframe_count];
  for (int s = 0; s < subframe_count; ++s) pf[s] = pitch_postfilter_params(path, buffer, p.olp_lag[s / 2], s, rate);
  int clipped = 0;
  for (int i = history_length; i < frame_buffer_length; ++i) {
    clipped += buffer[i] != clip_excitation(buffer[i]);
    buffer[i] = clip_excitation(buffer[i]);
  }
  ASSERT_GT(clipped, 0);
  double expected[frame_length];
  for (int s = 0; s < subframe_count; ++s) pitch_postfilter_apply(expected, buffer, pf[s], s);

  double lsp[lpc_order];
  double lpc[subframe_count][lpc_order];
  lsp_dequantize(*ref.tables, lsp, ref.state.prev_lsp, p.lsp_index, 0);
  lsp_interpolate(lpc, lsp, ref.state.prev_lsp);
  for (int s = 0; s < subframe_count; ++s) {
    double* x = expected + subframe_length * s;
    gain_scaling(path, ref.state.pf_gain, x, postfiltered_synthesis(path, ref.state, x, lpc[s]));
  }
  for (int i = 0; i < frame_length; ++i) ASSERT_EQ(out[i], expected[i]) << i;
}

TEST_F(DecoderPipeline, UnvoicedErasureUsesThreeQuartersOfTheLastGoodGain) {
  ch.postfilter_enabled = 0;
  ch.cng.sid_gain = 5.0;
  decode_zero_frame(3);
  EXPECT_EQ(ch.state.interp_index, 0);
  EXPECT_EQ(ch.state.interp_gain, 8.0);
  EXPECT_EQ(ch.cng.sid_gain, 0.0);
  EXPECT_NE(ch.state.prev_lsp[0], lsp_dc[0]);
  for (int k = 0; k < lpc_order; ++k) EXPECT_EQ(ch.cng.sid_lsp[k], ch.state.prev_lsp[k]);
  for (int i = 0; i < frame_length; ++i) ASSERT_EQ(out[i], 0.0) << i;

  decode_lost();
  EXPECT_EQ(ch.state.interp_gain, 6.0);
  // Silent filter memories: the first output sample is the first noise sample.
  EXPECT_EQ(out[0], 259 * 6.0 * 3.0517578125e-05);
  int16_t seed = 0;
  for (int i = 0; i < frame_length; ++i) rand_next(seed);
  EXPECT_EQ(ch.state.erasure_seed, seed);
  for (const double v : ch.state.excitation_history) EXPECT_EQ(v, 0.0);
}

// During silence a lost frame is one more untransmitted frame: same output, same state.
TEST_F(DecoderPipeline, ErasureDuringSilenceContinuesTheComfortNoise) {
  double reference[frame_length];
  int16_t reference_seed = 0;
  for (const bool lost : {false, true}) {
    SetUp();
    ch.state.erasure_count = 2;
    decode_sid(48);
    if (lost) {
      decode_lost();
    } else {
      const uint8_t untransmitted[coded_frame_bytes] = {3};
      decode_frame(ch, out, untransmitted, 0);
    }
    EXPECT_EQ(ch.state.erasure_count, 2);
    EXPECT_EQ(ch.cng.prev_ftype, frame_untransmitted);
    EXPECT_NE(ch.cng.cng_seed, cng_seed_start);
    if (!lost) {
      std::memcpy(reference, out, sizeof reference);
      reference_seed = ch.cng.cng_seed;
      continue;
    }
    EXPECT_EQ(ch.cng.cng_seed, reference_seed);
    for (int i = 0; i < frame_length; ++i) ASSERT_EQ(out[i], reference[i]) << i;
  }
}

TEST_F(DecoderPipeline, EveryActiveFrameRestartsTheComfortNoiseSeed) {
  decode_sid(30);
  decode_sid(30);
  ASSERT_NE(ch.cng.cng_seed, cng_seed_start);
  decode(active_frame(40, 10, 4), frame_active, rate_63);
  EXPECT_EQ(ch.cng.cng_seed, cng_seed_start);

  ch.cng.cng_seed = 1;
  decode_lost();
  EXPECT_EQ(ch.state.erasure_count, 1);
  EXPECT_EQ(ch.cng.cng_seed, cng_seed_start);
}

TEST_F(DecoderPipeline, SwitchedOffPostfiltersKeepTheirStartState) {
  ch.postfilter_enabled = 0;
  for (int f = 0; f < 3; ++f) decode(active_frame(45 + f, 20, 12), frame_active, rate_63);
  decode_sid(40);
  EXPECT_EQ(ch.state.pf_gain, 1.0);
  EXPECT_EQ(ch.state.pf_parcor, 0.0);
  for (int k = 0; k < lpc_order; ++k) {
    EXPECT_EQ(ch.state.pf_fir_memory[k], 0.0);
    EXPECT_EQ(ch.state.pf_iir_memory[k], 0.0);
  }
  EXPECT_NE(ch.state.synth_memory[0], 0.0);
}

// Arbitrary bytes, with some frames declared lost, decode without faults; every
// frame writes all 240 outputs.
TEST_F(DecoderPipeline, RandomBytesAlwaysDecodeToAFullFrame) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  const double unwritten = -12345.678;
  for (int f = 0; f < 400; ++f) {
    uint8_t bytes[coded_frame_bytes];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
    for (double& v : out) v = unwritten;
    decode_frame(ch, out, bytes, f % 23 == 22 ? 1 : 0);
    for (int i = 0; i < frame_length; ++i) {
      ASSERT_NE(out[i], unwritten) << "frame " << f << " sample " << i;
      ASSERT_TRUE(std::isfinite(out[i])) << "frame " << f << " sample " << i;
    }
  }
}

}  // namespace
}  // namespace g7231
