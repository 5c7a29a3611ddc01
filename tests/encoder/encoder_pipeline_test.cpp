// The whole encoder: front end, encoder/decoder lockstep, and any input values.
#include "codec/encoder/encoder_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/common/bitstream.h"
#include "codec/common/codec_state.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "pcm/speech_sample.h"
#include "tests/support/codec_checks.h"

namespace g7231 {
namespace {

// Encodes one frame from a copy of the input.
void encode(EncoderChannel& channel, const double* input, uint8_t coded[coded_frame_bytes]) {
  double frame[frame_length];
  std::memcpy(frame, input, sizeof frame);
  encode_frame(channel, frame, coded);
}

// Checks that a frame the encoder wrote is of an allowed kind and decodes as valid.
void expect_valid_frame(const uint8_t coded[coded_frame_bytes], int rate, bool vad) {
  const char* fault = testing::encoder_frame_fault(coded, rate, vad);
  EXPECT_TRUE(fault == nullptr) << fault;
}

TEST(EncoderPipeline, HighpassPassesTheFirstSampleAndDecaysDc) {
  EncoderState st;
  init_encoder(st);
  double frame[frame_length];
  for (double& x : frame) x = 1000.0;
  highpass_filter(st, frame);
  double expected = 1000.0;
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(frame[n], expected) << n;
    expected = 0.9921875 * expected;
  }
}

TEST(EncoderPipeline, LookaheadDelaysTheCodedFrameBySixtySamples) {
  double history[lpc_history_length];
  double frame[frame_length];
  for (int i = 0; i < lpc_history_length; ++i) history[i] = -1.0 - i;
  for (int i = 0; i < frame_length; ++i) frame[i] = i;
  shift_lookahead(history, frame);
  for (int i = 0; i < lookahead_length; ++i) EXPECT_EQ(frame[i], -61.0 - i) << i;
  for (int i = lookahead_length; i < frame_length; ++i) EXPECT_EQ(frame[i], i - 60.0) << i;
  for (int i = 0; i < lpc_history_length; ++i) EXPECT_EQ(history[i], 120.0 + i) << i;
}

// Encodes the speech sample, then silent_frames frames of digital silence, frame by
// frame, decoding each frame at once, and checks after every frame that the encoder's
// excitation history and LSP predictor equal the decoder's bit for bit. Returns the
// number of frames of each kind (by rate_bits), the kind of every frame and the coded size.
struct LockstepResult {
  int kinds[4] = {};
  std::vector<int> frame_kinds;
  size_t bytes = 0;
};

LockstepResult run_lockstep(int rate, bool vad, size_t silent_frames = 0) {
  EncoderChannel encoder;
  init_encoder_channel(encoder, rate, vad ? 1 : 0);
  DecoderChannel decoder;
  init_decoder_channel(decoder);
  std::vector<double> speech = speech_sample();
  speech.resize(speech.size() + silent_frames * frame_length, 0.0);
  LockstepResult result;
  double peak = 0.0;
  for (size_t f = 0; f * frame_length < speech.size(); ++f) {
    uint8_t coded[coded_frame_bytes];
    encode(encoder, &speech[f * frame_length], coded);
    const int kind = coded[0] & 3;
    ++result.kinds[kind];
    result.frame_kinds.push_back(kind);
    result.bytes += static_cast<size_t>(coded_frame_length(coded[0]));
    expect_valid_frame(coded, rate, vad);
    double out[frame_length];
    decode_frame(decoder, out, coded, 0);
    EXPECT_TRUE(testing::encoder_decoder_in_step(encoder.state, decoder.state)) << "frame " << f;
    if (::testing::Test::HasFailure()) break;
    for (double e : encoder.state.excitation_history) peak = std::max(peak, std::fabs(e));
  }
  // The lockstep holds by construction only while no excitation sample is clipped.
  EXPECT_LT(peak, 32766.5);
  return result;
}

TEST(EncoderPipeline, EncoderAndDecoderStayInStepOnSpeech) {
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    const LockstepResult r = run_lockstep(rate, false);
    EXPECT_EQ(r.kinds[rate == rate_63 ? rate_bits_63 : rate_bits_53],
              r.kinds[0] + r.kinds[1] + r.kinds[2] + r.kinds[3]);
  }
}

// The table trainer's traced coding codes what the encoder codes, and records the
// searches of active frames only.
TEST(EncoderPipeline, TracedCodingGivesTheSameBytes) {
  const std::vector<double> speech = speech_sample();
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    EncoderChannel plain;
    EncoderChannel traced;
    init_encoder_channel(plain, rate, 1);
    init_encoder_channel(traced, rate, 1);
    int traced_frames = 0;
    for (size_t start = 0; start < speech.size(); start += frame_length) {
      uint8_t expected[coded_frame_bytes];
      uint8_t coded[coded_frame_bytes];
      encode(plain, &speech[start], expected);
      double frame[frame_length];
      std::memcpy(frame, &speech[start], sizeof frame);
      AdaptiveSearchTrace trace{};
      encode_frame(traced, frame, coded, trace);
      ASSERT_EQ(std::memcmp(coded, expected, static_cast<size_t>(coded_frame_length(expected[0]))), 0) << start;
      const bool active = (expected[0] & 3) == rate;
      for (int s = 0; s < subframe_count; ++s) EXPECT_EQ(trace.candidates[s] != 0, active) << start;
      traced_frames += active;
    }
    EXPECT_GT(traced_frames, 0);
  }
}

// With silence compression the pause becomes SID and untransmitted frames, the
// comfort noise of both ends stays identical, and the stream gets smaller.
TEST(EncoderPipeline, ComfortNoiseStaysInStepAndSavesBits) {
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    const LockstepResult plain = run_lockstep(rate, false);
    const LockstepResult vad = run_lockstep(rate, true);
    EXPECT_GT(vad.kinds[rate_bits_sid], 0);
    EXPECT_GT(vad.kinds[rate_bits_untransmitted], 10);
    EXPECT_LT(vad.bytes, plain.bytes * 9 / 10);
  }
}

// Digital silence from the start: the hangover's three active frames, one SID frame of
// gain 0, then untransmitted frames, in which the decoder's comfort noise (the active
// frames' excitation dying away) fades towards silence.
TEST(EncoderPipeline, DigitalSilenceSendsOneSidFrameThenNothing) {
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    EncoderChannel channel;
    init_encoder_channel(channel, rate, 1);
    DecoderChannel decoder;
    init_decoder_channel(decoder);
    const double silence[frame_length] = {};
    double last_peak = 0.0;
    for (int f = 0; f < 10; ++f) {
      uint8_t coded[coded_frame_bytes];
      encode(channel, silence, coded);
      FrameType ftype = frame_active;
      int unpacked_rate = rate;
      const FrameParams params = unpack_frame(coded, ftype, unpacked_rate, 0);
      if (f < 3) {
        EXPECT_EQ(coded[0] & 3, rate) << f;
      } else if (f == 3) {
        EXPECT_EQ(ftype, frame_sid) << f;
        EXPECT_EQ(params.sub[0].fcb_gain_index, 0) << f;
      } else {
        EXPECT_EQ(ftype, frame_untransmitted) << f;
      }
      double out[frame_length];
      decode_frame(decoder, out, coded, 0);
      double peak = 0.0;
      for (const double v : out) peak = std::max(peak, std::fabs(v));
      if (f > 3) {
        EXPECT_LT(peak, last_peak) << f;
      }
      last_peak = peak;
      EXPECT_TRUE(testing::encoder_decoder_in_step(channel.state, decoder.state)) << "frame " << f;
    }
    EXPECT_LT(last_peak, 0.05);
  }
}

// Digital silence after speech: once the high-pass filter's memory has decayed to exact
// zero (some 190 frames after the speech), no further SID frame is sent, and the comfort
// noise of both ends stays in step.
TEST(EncoderPipeline, DigitalSilenceAfterSpeechEndsInUntransmittedFrames) {
  constexpr size_t silent_frames = 300;
  constexpr size_t settled_frames = 100;
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    const LockstepResult r = run_lockstep(rate, true, silent_frames);
    const auto tail = r.frame_kinds.end() - settled_frames;
    EXPECT_EQ(std::count(tail, r.frame_kinds.end(), rate_bits_untransmitted), settled_frames);
    // The first frames of the pause still carry the filter's decaying output: their SID
    // decisions stay the strict ones, a handful of SID frames, not one in every frame.
    const auto pause = r.frame_kinds.end() - silent_frames;
    const auto sid_frames = std::count(pause, r.frame_kinds.end(), rate_bits_sid);
    EXPECT_GT(sid_frames, 0);
    EXPECT_LT(sid_frames, 10);
  }
}

// Without silence compression the detector is not consulted: digital silence stays
// active speech and the detector's record keeps its start-up values.
TEST(EncoderPipeline, WithoutSilenceCompressionEveryFrameIsActive) {
  for (const int rate : {rate_63, rate_53}) {
    SCOPED_TRACE(rate);
    EncoderChannel channel;
    init_encoder_channel(channel, rate, 0);
    const VadState start = channel.vad;
    const double silence[frame_length] = {};
    for (int f = 0; f < 10; ++f) {
      uint8_t coded[coded_frame_bytes];
      encode(channel, silence, coded);
      EXPECT_EQ(coded[0] & 3, rate) << f;
    }
    EXPECT_EQ(channel.vad.hangover, start.hangover);
    EXPECT_EQ(channel.vad.speech_count, start.speech_count);
    EXPECT_EQ(channel.vad.noise_level, start.noise_level);
    EXPECT_EQ(channel.vad.prev_energy, start.prev_energy);
    EXPECT_EQ(channel.vad.periodic_count, start.periodic_count);
  }
}

std::vector<double> stress_signal(const std::string& name, int frames) {
  std::vector<double> x(static_cast<size_t>(frames) * frame_length);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  const std::vector<double> speech = speech_sample();
  for (size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n);
    if (name == "silence") x[n] = 0.0;
    if (name == "noise") x[n] = full_scale(random);
    if (name == "square") x[n] = (n / 20) % 2 == 0 ? 32767.0 : -32768.0;
    if (name == "dc") x[n] = 32767.0;
    if (name == "sine1k") x[n] = std::round(32000.0 * std::sin(2.0 * M_PI * 1000.0 * t / 8000.0));
    if (name == "dual")
      x[n] = std::round(16000.0 *
                        (std::sin(2.0 * M_PI * 697.0 * t / 8000.0) + std::sin(2.0 * M_PI * 1209.0 * t / 8000.0)));
    if (name == "alternating") x[n] = n % 2 == 0 ? 32767.0 : -32768.0;
    if (name == "clipped") x[n] = std::clamp(speech[n % speech.size()] * 16.0, -32768.0, 32767.0);
  }
  return x;
}

// Any input gives valid frames, finite state and finite decoded output, with and
// without silence compression; encoder and decoder stay in step as long as no
// excitation sample has left the 16-bit range.
TEST(EncoderPipeline, StressSignalsGiveValidFramesAndFiniteState) {
  constexpr int frames = 30;
  for (const char* name : {"silence", "noise", "square", "dc", "sine1k", "dual", "alternating", "clipped"}) {
    const std::vector<double> input = stress_signal(name, frames);
    for (const int rate : {rate_63, rate_53}) {
      for (const bool vad : {false, true}) {
        SCOPED_TRACE(std::string(name) + (rate == rate_63 ? " 6.3" : " 5.3") + (vad ? " vad" : ""));
        testing::CodingLockstep coder;
        testing::init_coding_lockstep(coder, rate, vad);
        for (int f = 0; f < frames; ++f) {
          double out[frame_length];
          const char* fault = testing::lockstep_frame_fault(coder, &input[static_cast<size_t>(f) * frame_length], out);
          ASSERT_TRUE(fault == nullptr) << fault << " at frame " << f;
        }
      }
    }
  }
}

}  // namespace
}  // namespace g7231
