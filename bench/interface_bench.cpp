// Cost of the public interface: encoding and decoding the speech sample through
// g7231_encode / g7231_decode, next to the same frame loop straight on the codec
// channels (doubles in, rounding out, no handles).
//
// Each iteration codes the whole sample, encoding and then decoding every frame
// on one channel pair. The counter "realtime_channels" is how many such
// full-duplex channels one core keeps up with in real time (30 ms of speech per
// frame); items are frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codec/common/pcm_samples.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_channel.h"
#include "codec/encoder/encoder_pipeline.h"
#include "g7231/g7231.h"
#include "pcm/speech_sample.h"

namespace {

using namespace g7231;

constexpr double seconds_per_frame = 0.030;

std::vector<int16_t> load_speech_pcm() {
  const std::vector<double> speech = speech_sample();
  return std::vector<int16_t>(speech.begin(), speech.end());
}

const std::vector<int16_t>& speech_pcm() {
  static const std::vector<int16_t> samples = load_speech_pcm();
  return samples;
}

void set_counters(benchmark::State& state) {
  const size_t frames = speech_pcm().size() / frame_length;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
  state.counters["realtime_channels"] = benchmark::Counter(static_cast<double>(frames) * seconds_per_frame,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}

void interface_benchmark(benchmark::State& state, int rate) {
  const std::vector<int16_t>& pcm = speech_pcm();
  for (auto _ : state) {
    g7231_encoder* enc = g7231_encoder_create(rate, 0);
    g7231_decoder* dec = g7231_decoder_create();
    uint8_t coded[coded_frame_bytes];
    int16_t out[frame_length];
    for (size_t f = 0; f + frame_length <= pcm.size(); f += frame_length) {
      const int length = g7231_encode(enc, &pcm[f], coded);
      g7231_decode(dec, coded, static_cast<size_t>(length), 0, out);
      benchmark::DoNotOptimize(out);
    }
    g7231_encoder_destroy(enc);
    g7231_decoder_destroy(dec);
  }
  set_counters(state);
}

void channel_loop_benchmark(benchmark::State& state, int rate) {
  const std::vector<int16_t>& pcm = speech_pcm();
  EncoderChannel enc;
  DecoderChannel dec;
  for (auto _ : state) {
    init_encoder_channel(enc, rate, 0);
    init_decoder_channel(dec);
    uint8_t coded[coded_frame_bytes];
    double frame[frame_length];
    int16_t out[frame_length];
    for (size_t f = 0; f + frame_length <= pcm.size(); f += frame_length) {
      for (int i = 0; i < frame_length; ++i) frame[i] = pcm[f + static_cast<size_t>(i)];
      encode_frame(enc, frame, coded);
      decode_frame(dec, frame, coded, 0);
      for (int i = 0; i < frame_length; ++i) out[i] = round_to_pcm(frame[i]);
      benchmark::DoNotOptimize(out);
    }
  }
  set_counters(state);
}

BENCHMARK_CAPTURE(interface_benchmark, interface_6_3, rate_63)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(channel_loop_benchmark, channel_loop_6_3, rate_63)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(interface_benchmark, interface_5_3, rate_53)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(channel_loop_benchmark, channel_loop_5_3, rate_53)->Unit(benchmark::kMillisecond);

}  // namespace
