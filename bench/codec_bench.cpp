// Encoding and decoding speed on the shipped speech sample, as multiples of real time.
//
// Each benchmark codes the whole sample once per iteration; the counter
// "x_realtime" is seconds of speech processed per second of CPU time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "pcm/speech_sample.h"

namespace {

using namespace g7231;

constexpr double sample_rate = 8000.0;

const std::vector<double>& speech() {
  static const std::vector<double> samples = speech_sample();
  return samples;
}

// Encodes the whole sample with a fresh channel; returns the coded stream as frames of 24 bytes.
std::vector<uint8_t> encode_all(int rate, bool vad) {
  EncoderChannel channel;
  init_encoder_channel(channel, rate, vad ? 1 : 0);
  std::vector<uint8_t> stream;
  double frame[frame_length];
  uint8_t coded[coded_frame_bytes];
  for (size_t f = 0; f + frame_length <= speech().size(); f += frame_length) {
    std::memcpy(frame, &speech()[f], sizeof frame);
    encode_frame(channel, frame, coded);
    stream.insert(stream.end(), coded, coded + coded_frame_bytes);
  }
  return stream;
}

void set_realtime_counter(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(speech().size()) / sample_rate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void encode_benchmark(benchmark::State& state, int rate, bool vad) {
  for (auto _ : state) benchmark::DoNotOptimize(encode_all(rate, vad).data());
  set_realtime_counter(state);
}

void decode_benchmark(benchmark::State& state, int rate) {
  const std::vector<uint8_t> stream = encode_all(rate, false);
  double out[frame_length];
  for (auto _ : state) {
    DecoderChannel channel;
    init_decoder_channel(channel);
    for (size_t f = 0; f < stream.size(); f += coded_frame_bytes) {
      decode_frame(channel, out, &stream[f], 0);
      benchmark::DoNotOptimize(out);
    }
  }
  set_realtime_counter(state);
}

BENCHMARK_CAPTURE(encode_benchmark, encode_6_3, rate_63, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_benchmark, encode_5_3, rate_53, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_benchmark, encode_6_3_vad, rate_63, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_benchmark, encode_5_3_vad, rate_53, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_benchmark, decode_6_3, rate_63)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_benchmark, decode_5_3, rate_53)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
