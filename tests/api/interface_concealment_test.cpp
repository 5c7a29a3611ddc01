// Lost packets through the public interface: concealment by repetition or noise
// after speech, silence from the third loss in a row, comfort noise during pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/api/g7231_interface.h"
#include "codec/common/basic_ops.h"
#include "codec/common/pcm_samples.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/decoder/frame_erasure.h"
#include "tests/api/interface_support.h"

namespace g7231 {
namespace {

using testing::bytes_of;
using testing::pcm_frame;

// Scaling of the concealment gain per loss: one loss leaves 0.75 of the gain, two leave 0.5625.
constexpr double attenuation = 0.75;
// Here the erasure count stops growing and the history is cleared: losses 1, 2, 3 and 4 are
// expected to give counts 1, 2, 3 and 3.
constexpr int erasure_limit = 3;
constexpr int16_t comfort_noise_seed = 12345;
constexpr uint8_t untransmitted_frame = 0x03;

std::string coded_speech(int rate, int vad) {
  g7231_encoder* enc = g7231_encoder_create(rate, vad);
  const std::string stream = testing::encode_all(enc, testing::speech_pcm());
  g7231_encoder_destroy(enc);
  return stream;
}

// Decodes frames of stream from at onwards until accept holds for the decoder
// (after at least min_frames); returns the position after the last frame decoded.
template <typename Accept>
size_t decode_until(g7231_decoder* dec, const std::string& stream, size_t at, int min_frames, Accept accept) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  int16_t pcm[pcm_frame];
  for (int frame = 0; at < stream.size(); ++frame) {
    // The decoder is handed the whole rest of the stream but takes one frame, and the length it
    // returns moves at to the next one.
    at += static_cast<size_t>(g7231_decode(dec, bytes + at, stream.size() - at, 0, pcm));
    // frame counts from 0, so with min_frames 20 accept is first asked after the twentieth frame,
    // whose index is 19.
    if (frame + 1 >= min_frames && accept(*dec)) return at;
  }
  ADD_FAILURE() << "no frame of the stream fits";
  return at;
}

// The concealment lag the decoder's next erasure takes: searched by that erasure after a good frame.
int next_concealment_lag(const g7231_decoder& d) {
  // A pending_lag of 0 means no search is outstanding, so interp_index already is the lag.
  // Otherwise the search is run here on a const decoder, so that a test can learn the result
  // before the loss happens. The tests take a lag of 0 as unvoiced and any other as voiced.
  const DecoderState& st = d.channel.state;
  if (st.pending_lag == 0) return st.interp_index;
  return find_concealment_lag(d.channel.vector_path, st.concealment_excitation, st.pending_lag);
}

bool all_zero(const double* x, int n) {
  return std::all_of(x, x + n, [](double v) { return v == 0.0; });
}

TEST(InterfaceConcealment, FirstFrameLostIsSilence) {
  g7231_decoder* dec = g7231_decoder_create();
  int16_t pcm[pcm_frame];
  // Filled with ones beforehand, so that the check for silence fails if the decoder leaves pcm
  // unwritten.
  std::fill(pcm, pcm + pcm_frame, int16_t{1});
  ASSERT_EQ(g7231_decode(dec, nullptr, 0, 1, pcm), 0);
  EXPECT_TRUE(std::all_of(pcm, pcm + pcm_frame, [](int16_t s) { return s == 0; }));
  EXPECT_EQ(dec->channel.state.erasure_count, 1);
  EXPECT_TRUE(all_zero(dec->channel.state.excitation_history, history_length));
  g7231_decoder_destroy(dec);
}

// The excitation history after an erased voiced frame: the frame continues the
// history periodically at lag and is then scaled down; the history keeps its
// last samples.
void expect_repeated(const double before[history_length], int lag, const double after[history_length]) {
  double buffer[frame_buffer_length];
  std::copy(before, before + history_length, buffer);
  // Copies may read samples written earlier in this same loop, which is how a lag shorter than the
  // frame repeats: with lag 40, new sample 40 copies new sample 0, itself a copy of the history 40
  // samples before its end.
  for (int i = history_length; i < frame_buffer_length; ++i) buffer[i] = buffer[i - lag];
  // Scaled in a pass of its own: scaling while copying would attenuate each further period again,
  // by 0.75, then 0.5625 and so on.
  for (int i = history_length; i < frame_buffer_length; ++i) buffer[i] *= attenuation;
  for (int i = 0; i < history_length; ++i) {
    ASSERT_EQ(after[i], buffer[frame_length + i]) << "history sample " << i;
  }
}

TEST(InterfaceConcealment, LossesAfterVoicedSpeechRepeatThenFallSilent) {
  const std::string stream = coded_speech(G7231_RATE_63, 0);
  g7231_decoder* dec = g7231_decoder_create();
  // The history must not be all zero, or a repetition of it could not be told from silence.
  const size_t resume = decode_until(dec, stream, 0, 20, [](const g7231_decoder& d) {
    return next_concealment_lag(d) != 0 && !all_zero(d.channel.state.excitation_history, history_length);
  });
  // A reference, so it shows the decoder's state after every later call, while lag and gain are
  // copies from before the first loss.
  const DecoderState& state = dec->channel.state;
  const int lag = next_concealment_lag(*dec);
  const double gain = state.interp_gain;
  // Copied before the first loss and then put through the same losses, so it stays in step with
  // dec.
  DecoderChannel shadow = dec->channel;
  const uint8_t garbage[coded_frame_bytes] = {0x00, 0xff, 0x13, 0x77};

  double expected_gain = gain;
  for (int loss = 1; loss <= erasure_limit + 1; ++loss) {
    double before[history_length];
    // Saved on every pass, as the decode below replaces the history and each repetition starts
    // from the one the previous loss left.
    std::copy(state.excitation_history, state.excitation_history + history_length, before);
    int16_t pcm[pcm_frame];
    ASSERT_EQ(g7231_decode(dec, nullptr, 0, 1, pcm), 0);
    // Multiplied once per loss, as the comparison below is exact and has no tolerance for
    // rounding.
    expected_gain *= attenuation;
    EXPECT_EQ(state.erasure_count, std::min(loss, erasure_limit)) << "loss " << loss;
    EXPECT_EQ(state.interp_index, lag);
    EXPECT_EQ(state.interp_gain, expected_gain) << "loss " << loss;
    EXPECT_EQ(dec->channel.cng.cng_seed, comfort_noise_seed);
    if (loss < erasure_limit) {
      expect_repeated(before, lag, state.excitation_history);
    } else {
      EXPECT_TRUE(all_zero(state.excitation_history, history_length)) << "loss " << loss;
    }
    // The samples are the decoder's erasure handling, rounded; the bytes of a lost frame are never read.
    double out[frame_length];
    decode_frame(shadow, out, garbage, 1);
    for (int i = 0; i < frame_length; ++i)
      ASSERT_EQ(pcm[i], round_to_pcm(out[i])) << "loss " << loss << " sample " << i;
  }
  int16_t pcm[pcm_frame];
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  // The losses used up no bytes of the stream, so decoding goes on at the frame that follows the
  // last good one.
  ASSERT_GT(g7231_decode(dec, bytes + resume, stream.size() - resume, 0, pcm), 0);
  EXPECT_EQ(state.erasure_count, 0) << "a good frame ends the concealment";
  g7231_decoder_destroy(dec);
}

TEST(InterfaceConcealment, LossAfterUnvoicedSpeechIsDecayingNoise) {
  const std::string stream = coded_speech(G7231_RATE_53, 0);
  g7231_decoder* dec = g7231_decoder_create();
  // The gain must be above zero, otherwise the noise expected below would be silence.
  decode_until(dec, stream, 0, 2, [](const g7231_decoder& d) {
    return next_concealment_lag(d) == 0 && d.channel.state.interp_gain > 0.0;
  });
  const DecoderState& state = dec->channel.state;
  const double gain = state.interp_gain;
  int16_t seed = state.erasure_seed;
  // Advances the local copy of the seed by one frame of draws; the decoder's own seed must end at
  // the same value, which shows how many numbers it drew.
  for (int i = 0; i < frame_length; ++i) rand_next(seed);  // one noise value per sample

  int16_t pcm[pcm_frame];
  ASSERT_EQ(g7231_decode(dec, nullptr, 0, 1, pcm), 0);
  EXPECT_EQ(state.erasure_count, 1);
  EXPECT_EQ(state.interp_gain, gain * attenuation);
  EXPECT_EQ(state.erasure_seed, seed);
  EXPECT_TRUE(all_zero(state.excitation_history, history_length)) << "noise leaves a silent history";
  EXPECT_TRUE(std::any_of(pcm, pcm + pcm_frame, [](int16_t s) { return s != 0; }));
  g7231_decoder_destroy(dec);
}

TEST(InterfaceConcealment, LossDuringPauseContinuesComfortNoiseLikeAnUntransmittedFrame) {
  const std::string stream = coded_speech(G7231_RATE_63, 1);
  g7231_decoder* lost = g7231_decoder_create();
  // Stops right after a SID frame with a positive gain, so that the channel is in a pause and its
  // comfort noise is audible.
  const size_t resume = decode_until(lost, stream, 0, 1, [](const g7231_decoder& d) {
    return d.channel.cng.prev_ftype == frame_sid && d.channel.cng.cur_gain > 0.0;
  });
  g7231_decoder* untransmitted = g7231_decoder_create();
  // A bytewise copy takes the padding along, which the comparison of whole records below includes.
  std::memcpy(untransmitted, lost, sizeof *lost);
  const int erasures = lost->channel.state.erasure_count;
  for (int f = 0; f < 6; ++f) {
    int16_t pcm_lost[pcm_frame], pcm_untransmitted[pcm_frame];
    // The two calls differ in what they return: a lost frame consumes no bytes, the untransmitted
    // one its single byte. Samples and state must be equal all the same.
    ASSERT_EQ(g7231_decode(lost, nullptr, 0, 1, pcm_lost), 0);
    ASSERT_EQ(g7231_decode(untransmitted, &untransmitted_frame, 1, 0, pcm_untransmitted), 1);
    ASSERT_EQ(std::memcmp(pcm_lost, pcm_untransmitted, sizeof pcm_lost), 0) << "frame " << f;
    ASSERT_EQ(bytes_of(*lost), bytes_of(*untransmitted)) << "frame " << f;
    // A loss in a pause is not counted as an erasure, so the count stays where it was before the
    // loop.
    EXPECT_EQ(lost->channel.state.erasure_count, erasures);
    EXPECT_TRUE(std::any_of(pcm_lost, pcm_lost + pcm_frame, [](int16_t s) { return s != 0; }));
  }
  // Both decoders then take the same remaining frames, which shows that the losses leave no trace
  // in later output either.
  const std::string rest = stream.substr(resume);
  EXPECT_EQ(testing::decode_all(lost, rest), testing::decode_all(untransmitted, rest));
  g7231_decoder_destroy(lost);
  g7231_decoder_destroy(untransmitted);
}

}  // namespace
}  // namespace g7231
