// The interface's version, resets and switches: a reset channel codes as a new
// one with the same settings, the high-pass switch against the filter written out
// here, and the postfilter switch against the encoder's own rebuilt speech.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/common/bitstream.h"
#include "codec/common/pcm_samples.h"
#include "codec/encoder/encoder_channel.h"
#include "codec/encoder/encoder_pipeline.h"
#include "g7231/g7231.h"
#include "g7231/g7231.hpp"
#include "tests/api/interface_support.h"

namespace g7231 {
namespace {

using testing::decode_all;
using testing::encode_all;
using testing::pcm_frame;
using testing::speech_pcm;

const std::string source_dir = G7231_SOURCE_DIR;

TEST(InterfaceSettings, VersionIsTheBuildsVersion) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%d.%d.%d", G7231_VERSION_MAJOR, G7231_VERSION_MINOR, G7231_VERSION_PATCH);
  EXPECT_STREQ(g7231_version(), expected);
  EXPECT_STREQ(g7231_version(), G7231_VERSION_STRING);
  EXPECT_STREQ(version(), expected);
  EXPECT_EQ(G7231_FRAME_SAMPLES, 240);
  EXPECT_EQ(G7231_MAX_FRAME_BYTES, 24);
}

struct Settings {
  int created_rate;  // the rate the encoder is made with
  int rate;          // the rate set before the first frame
  int vad;
  int highpass;
  bool other_tables;
};

// Each encoder codes the first half of the sample, is reset and codes silence,
// then the whole sample: exactly the bytes of a new encoder with the same settings.
TEST(InterfaceSettings, ResetEncoderCodesAsANewOne) {
  const Settings cases[] = {
      {G7231_RATE_63, G7231_RATE_63, 1, 1, false},
      {G7231_RATE_63, G7231_RATE_53, 1, 1, false},
      {G7231_RATE_53, G7231_RATE_53, 0, 0, false},
      {G7231_RATE_53, G7231_RATE_63, 1, 0, true},
  };
  const std::vector<int16_t> speech = speech_pcm();
  const std::vector<int16_t> first_half(speech.begin(), speech.begin() + static_cast<long>(speech.size() / 2));
  std::vector<int16_t> after_reset(20 * pcm_frame, 0);
  after_reset.insert(after_reset.end(), speech.begin(), speech.end());
  g7231_tables* other =
      g7231_tables_load((source_dir + "/tests/tables/import/taming_and_sharpening.tbl").c_str(), nullptr, 0);
  ASSERT_NE(other, nullptr);
  for (const Settings& s : cases) {
    const g7231_tables* tables = s.other_tables ? other : nullptr;
    g7231_encoder* used = g7231_encoder_create_with_tables(s.created_rate, s.vad, tables);
    g7231_encoder* fresh = g7231_encoder_create_with_tables(s.rate, s.vad, tables);
    ASSERT_EQ(g7231_encoder_set_rate(used, s.rate), 0);
    ASSERT_EQ(g7231_encoder_set_highpass(used, s.highpass), 0);
    ASSERT_EQ(g7231_encoder_set_highpass(fresh, s.highpass), 0);
    encode_all(used, first_half);
    ASSERT_EQ(g7231_encoder_reset(used), 0);
    EXPECT_EQ(encode_all(used, after_reset), encode_all(fresh, after_reset))
        << s.rate << " " << s.vad << " " << s.highpass;
    g7231_encoder_destroy(used);
    g7231_encoder_destroy(fresh);
  }
  g7231_tables_free(other);
}

TEST(InterfaceSettings, ResetDecoderDecodesAsANewOne) {
  const std::vector<int16_t> speech = speech_pcm();
  g7231_encoder* enc = g7231_encoder_create(G7231_RATE_53, 1);
  const std::string stream = encode_all(enc, speech);
  g7231_encoder_destroy(enc);
  for (const int postfilter : {1, 0}) {
    g7231_decoder* used = g7231_decoder_create();
    g7231_decoder* fresh = g7231_decoder_create();
    ASSERT_EQ(g7231_decoder_set_postfilter(used, postfilter), 0);
    ASSERT_EQ(g7231_decoder_set_postfilter(fresh, postfilter), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    int16_t pcm[pcm_frame];
    for (size_t at = 0; at < stream.size() / 2; at += static_cast<size_t>(g7231_frame_bytes(bytes[at])))
      ASSERT_GT(g7231_decode(used, bytes + at, stream.size() - at, 0, pcm), 0);
    ASSERT_EQ(g7231_decode(used, nullptr, 0, 1, pcm), 0);
    ASSERT_EQ(g7231_decoder_reset(used), 0);
    EXPECT_EQ(decode_all(used, stream), decode_all(fresh, stream)) << postfilter;
    g7231_decoder_destroy(used);
    g7231_decoder_destroy(fresh);
  }
}

// The encoder's input filter: y[n] = x[n] - x[n-1] + 0.9921875 y[n-1], from rest.
struct HighPass {
  double prev_in = 0.0;
  double prev_out = 0.0;
  void apply(double frame[pcm_frame]) {
    for (int n = 0; n < pcm_frame; ++n) {
      const double y = frame[n] - prev_in + 0.9921875 * prev_out;
      prev_in = frame[n];
      prev_out = y;
      frame[n] = y;
    }
  }
};

// The switch on for frames 0..9, off for 10..19 and on again: each frame codes
// as an encoder without the filter codes the filtered (or, while off, the plain)
// frame; the filter holds its memory while off.
TEST(InterfaceSettings, HighPassSwitchFiltersTheInputFromTheNextFrame) {
  const std::vector<int16_t> speech = speech_pcm();
  for (const int rate : {G7231_RATE_63, G7231_RATE_53}) {
    g7231_encoder* enc = g7231_encoder_create(rate, 1);
    EncoderChannel model;
    init_encoder_channel(model, rate, 1);
    model.highpass_enabled = 0;
    HighPass filter;
    for (int f = 0; f < 40; ++f) {
      const int on = f < 10 || f >= 20 ? 1 : 0;
      ASSERT_EQ(g7231_encoder_set_highpass(enc, on), 0);
      const int16_t* pcm = &speech[static_cast<size_t>(f) * pcm_frame];
      double frame[pcm_frame];
      for (int n = 0; n < pcm_frame; ++n) frame[n] = pcm[n];
      if (on) filter.apply(frame);
      uint8_t coded[G7231_MAX_FRAME_BYTES], expected[G7231_MAX_FRAME_BYTES];
      const int length = g7231_encode(enc, pcm, coded);
      encode_frame(model, frame, expected);
      ASSERT_EQ(coded_frame_length(expected[0]), length) << "frame " << f;
      ASSERT_EQ(std::string(coded, coded + length), std::string(expected, expected + length)) << "frame " << f;
    }
    g7231_encoder_destroy(enc);
  }
}

// Without postfilters the decoder's output is the speech that the encoder
// rebuilds for its own analysis: the last ten samples of every frame equal the
// encoder's memory of them. Switched on, the output differs from it.
TEST(InterfaceSettings, PostfilterSwitchLeavesThePlainSynthesis) {
  const std::vector<int16_t> speech = speech_pcm();
  for (const int rate : {G7231_RATE_63, G7231_RATE_53}) {
    EncoderChannel encoder;
    init_encoder_channel(encoder, rate, 1);
    g7231_decoder* dec = g7231_decoder_create();
    int postfiltered_frames_that_differ = 0;
    for (int f = 0; f < 120; ++f) {
      const int on = f >= 100 ? 1 : 0;
      ASSERT_EQ(g7231_decoder_set_postfilter(dec, on), 0);
      double frame[pcm_frame];
      for (int n = 0; n < pcm_frame; ++n) frame[n] = speech[static_cast<size_t>(f * pcm_frame + n)];
      uint8_t coded[G7231_MAX_FRAME_BYTES];
      encode_frame(encoder, frame, coded);
      const int length = coded_frame_length(coded[0]);
      int16_t pcm[pcm_frame];
      ASSERT_EQ(g7231_decode(dec, coded, static_cast<size_t>(length), 0, pcm), length);
      bool same = true;
      for (int k = 0; k < lpc_order; ++k)
        same = same && pcm[pcm_frame - 1 - k] == round_to_pcm(encoder.state.ring_fir_memory[k]);
      if (on == 0) {
        ASSERT_TRUE(same) << "frame " << f;
      }
      if (on == 1 && !same) ++postfiltered_frames_that_differ;
    }
    EXPECT_GT(postfiltered_frames_that_differ, 15);
    g7231_decoder_destroy(dec);
  }
}

// The C++ wrapper's calls reach the same switches and resets.
TEST(InterfaceSettings, WrapperSwitchesAndResets) {
  const std::vector<int16_t> speech = speech_pcm();
  Encoder encoder(G7231_RATE_63, true);
  g7231_encoder* plain = g7231_encoder_create(G7231_RATE_63, 1);
  encoder.set_highpass(false);
  ASSERT_EQ(g7231_encoder_set_highpass(plain, 0), 0);
  std::array<uint8_t, max_coded_bytes> coded;
  encoder.encode(std::span<const int16_t, samples_per_frame>(speech.data(), samples_per_frame), coded);
  encoder.reset();
  EXPECT_EQ(encode_all(encoder.native_handle(), speech), encode_all(plain, speech));
  g7231_encoder_destroy(plain);

  Decoder decoder;
  decoder.set_postfilter(false);
  std::array<int16_t, samples_per_frame> out;
  decoder.decode_lost(out);
  decoder.reset();
  g7231_decoder* unfiltered = g7231_decoder_create();
  ASSERT_EQ(g7231_decoder_set_postfilter(unfiltered, 0), 0);
  g7231_encoder* enc = g7231_encoder_create(G7231_RATE_53, 1);
  const std::string stream = encode_all(enc, speech);
  g7231_encoder_destroy(enc);
  EXPECT_EQ(decode_all(decoder.native_handle(), stream), decode_all(unfiltered, stream));
  g7231_decoder_destroy(unfiltered);
}

}  // namespace
}  // namespace g7231
