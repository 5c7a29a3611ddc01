// Channels share nothing: an encoder and a decoder keep their own rates, a 5.3 kbit/s
// frame starts from a fresh search budget, the start-up does not hang on the silence
// switch, and interleaved channels code exactly as they would alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/common/basic_ops.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "pcm/speech_sample.h"

namespace g7231 {
namespace {

// Coded frames, each in a 24-byte slot as encode_frame writes it.
using Slots = std::vector<uint8_t>;

// Encodes frame f of the signal and appends its slot.
void encode_into(EncoderChannel& channel, const std::vector<double>& signal, size_t f, Slots& slots) {
  double frame[frame_length];
  std::memcpy(frame, &signal[f * frame_length], sizeof frame);
  uint8_t coded[coded_frame_bytes];
  encode_frame(channel, frame, coded);
  slots.insert(slots.end(), coded, coded + coded_frame_bytes);
}

// Decodes the frame in slot f and appends its samples.
void decode_into(DecoderChannel& channel, const Slots& slots, size_t f, std::vector<double>& out) {
  double samples[frame_length];
  decode_frame(channel, samples, &slots[f * coded_frame_bytes], 0);
  out.insert(out.end(), samples, samples + frame_length);
}

Slots encode_alone(int rate, int16_t vad, const std::vector<double>& signal, size_t frames) {
  EncoderChannel channel;
  init_encoder_channel(channel, rate, vad);
  Slots slots;
  for (size_t f = 0; f < frames; ++f) encode_into(channel, signal, f, slots);
  return slots;
}

std::vector<double> decode_alone(const Slots& slots) {
  DecoderChannel channel;
  init_decoder_channel(channel);
  std::vector<double> out;
  for (size_t f = 0; f < slots.size() / coded_frame_bytes; ++f) decode_into(channel, slots, f, out);
  return out;
}

std::vector<double> white_noise(size_t frames) {
  std::vector<double> x(frames * frame_length);
  int16_t seed = 777;
  for (double& v : x) v = rand_next(seed) / 4;
  return x;
}

// Decoding 5.3 kbit/s frames sets the decoder's rate and nothing of a 6.3 kbit/s
// encoder in the same process: its rate stays and its frames are those it codes alone.
TEST(ChannelIndependence, DecodedRateStaysWithTheDecoder) {
  const std::vector<double> speech = speech_sample();
  const size_t frames = 40;
  const Slots alone = encode_alone(rate_63, 0, speech, frames);
  const Slots slots53 = encode_alone(rate_53, 0, speech, frames);

  EncoderChannel encoder;
  init_encoder_channel(encoder, rate_63, 0);
  DecoderChannel decoder;
  init_decoder_channel(decoder);
  Slots beside;
  std::vector<double> decoded;
  for (size_t f = 0; f < frames; ++f) {
    decode_into(decoder, slots53, f, decoded);
    ASSERT_EQ(decoder.rate, rate_53) << "frame " << f;
    encode_into(encoder, speech, f, beside);
    ASSERT_EQ(encoder.rate, rate_63) << "frame " << f;
  }
  EXPECT_TRUE(beside == alone);
  EXPECT_TRUE(decoded == decode_alone(slots53));
}

// encode_frame starts every 5.3 kbit/s frame from acelp_budget_per_frame, whatever the
// budget held before (on this sample, a frame that started from 0 would be searched
// differently in about one frame of nine).
TEST(ChannelIndependence, AcelpBudgetIsTheFramesOwn) {
  const std::vector<double> speech = speech_sample();
  const size_t frames = speech.size() / frame_length;
  const Slots alone = encode_alone(rate_53, 0, speech, frames);
  for (const int stale : {0, -1000, 7, 100000}) {
    EncoderChannel channel;
    init_encoder_channel(channel, rate_53, 0);
    Slots slots;
    for (size_t f = 0; f < frames; ++f) {
      channel.acelp_budget = stale;
      encode_into(channel, speech, f, slots);
    }
    EXPECT_TRUE(slots == alone) << "budget " << stale;
  }
}

// The detector and comfort-noise records start up whatever the switch: a channel set
// up without silence compression and switched on before its first frame codes like one
// set up with it.
TEST(ChannelIndependence, SilenceCompressionNeedsNoStartUpFlag) {
  const std::vector<double> speech = speech_sample();
  const size_t frames = speech.size() / frame_length;
  for (const int rate : {rate_63, rate_53}) {
    EncoderChannel switched;
    init_encoder_channel(switched, rate, 0);
    switched.vad_enabled = 1;
    Slots slots;
    for (size_t f = 0; f < frames; ++f) encode_into(switched, speech, f, slots);
    EXPECT_TRUE(slots == encode_alone(rate, 1, speech, frames)) << "rate " << rate;
  }
}

// Four encoders and four decoders (both rates, with and without silence compression,
// speech and noise) run frame by frame in turn; each gives what it gives alone.
TEST(ChannelIndependence, InterleavedChannelsMatchTheirSoloRuns) {
  const std::vector<double> speech = speech_sample();
  const size_t frames = speech.size() / frame_length;
  const std::vector<double> noise = white_noise(frames);
  struct Setup {
    int rate;
    int16_t vad;
    const std::vector<double>* signal;
  };
  const Setup setups[] = {{rate_63, 1, &speech}, {rate_53, 0, &speech}, {rate_53, 1, &noise}, {rate_63, 0, &noise}};
  constexpr size_t count = std::size(setups);

  EncoderChannel encoders[count];
  DecoderChannel decoders[count];
  Slots streams[count];
  std::vector<double> outputs[count];
  for (size_t c = 0; c < count; ++c) {
    init_encoder_channel(encoders[c], setups[c].rate, setups[c].vad);
    init_decoder_channel(decoders[c]);
  }
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < count; ++c) {
      encode_into(encoders[c], *setups[c].signal, f, streams[c]);
      decode_into(decoders[c], streams[c], f, outputs[c]);
    }
  }
  for (size_t c = 0; c < count; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const Slots alone = encode_alone(setups[c].rate, setups[c].vad, *setups[c].signal, frames);
    EXPECT_TRUE(streams[c] == alone);
    EXPECT_TRUE(outputs[c] == decode_alone(alone));
  }
}

}  // namespace
}  // namespace g7231
