// Channels on separate threads share nothing: eight encoder and decoder pairs,
// two per thread on four threads, give what they give one at a time. .ci/run
// also runs this test under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "g7231/g7231.h"
#include "tests/api/interface_support.h"

namespace g7231 {
namespace {

using testing::pcm_frame;

constexpr int pair_count = 8;
constexpr int thread_count = 4;

struct Pair {
  g7231_encoder* enc;
  g7231_decoder* dec;
  const std::vector<int16_t>* input;
  std::string stream;
  std::vector<int16_t> decoded;
};

// Pair p codes at rate p & 1, with silence compression when p & 2, the speech
// (p < 4) or the speech at half its level.
std::vector<Pair> make_pairs(const std::vector<int16_t> inputs[2]) {
  std::vector<Pair> pairs;
  for (int p = 0; p < pair_count; ++p) {
    pairs.push_back({g7231_encoder_create(p & 1, (p >> 1) & 1), g7231_decoder_create(), &inputs[p >> 2], {}, {}});
  }
  return pairs;
}

void free_pairs(std::vector<Pair>& pairs) {
  for (Pair& pair : pairs) {
    g7231_encoder_destroy(pair.enc);
    g7231_decoder_destroy(pair.dec);
  }
}

void code_frame(Pair& pair, size_t f) {
  uint8_t coded[24];
  int16_t out[pcm_frame];
  const int length = g7231_encode(pair.enc, &(*pair.input)[f], coded);
  g7231_decode(pair.dec, coded, static_cast<size_t>(length), 0, out);
  pair.stream.append(reinterpret_cast<const char*>(coded), static_cast<size_t>(length));
  pair.decoded.insert(pair.decoded.end(), out, out + pcm_frame);
}

// Codes the pairs of one thread frame by frame, interleaved.
void code_interleaved(Pair* first, int count) {
  const size_t samples = first->input->size();
  for (size_t f = 0; f + pcm_frame <= samples; f += pcm_frame) {
    for (int p = 0; p < count; ++p) code_frame(first[p], f);
  }
}

TEST(InterfaceThreads, ChannelsOnFourThreadsEqualChannelsOneAtATime) {
  std::vector<int16_t> inputs[2] = {testing::speech_pcm(), {}};
  for (const int16_t s : inputs[0]) inputs[1].push_back(static_cast<int16_t>(s / 2));

  std::vector<Pair> alone = make_pairs(inputs);
  for (Pair& pair : alone) code_interleaved(&pair, 1);

  std::vector<Pair> threaded = make_pairs(inputs);
  constexpr int per_thread = pair_count / thread_count;
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) threads.emplace_back(code_interleaved, &threaded[t * per_thread], per_thread);
  for (std::thread& thread : threads) thread.join();

  for (int p = 0; p < pair_count; ++p) {
    EXPECT_EQ(threaded[p].stream, alone[p].stream) << "pair " << p;
    EXPECT_EQ(threaded[p].decoded, alone[p].decoded) << "pair " << p;
  }
  EXPECT_NE(alone[0].stream, alone[2].stream) << "silence compression made no difference";
  free_pairs(alone);
  free_pairs(threaded);
}

}  // namespace
}  // namespace g7231
