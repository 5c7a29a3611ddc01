// Golden digests: SHA-256 of what the codec writes for fixed inputs in every
// mode. The other tests check each stage against its own rules, and the in-step
// tests move encoder and decoder together, so a changed search constant can
// alter thousands of coded bytes while they all pass; these digests catch it.
// A change that is not meant to alter a coded byte or a decoded sample keeps
// them; a change that is (new tables) updates them in a commit of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/dimensions.h"
#include "codec/common/pcm_samples.h"
#include "cli/frame_loops.h"
#include "codec/common/rates.h"
#include "codec/common/vector_path.h"
#include "codec/decoder/decoder_pipeline.h"
#include "tests/support/vector_paths.h"
#include "tests/support/run_program.h"
#include "tests/support/sha256.h"

namespace g7231 {
namespace {

using testing::read_file;
using testing::run_program;
using testing::ScratchDir;
using testing::sha256_hex;
using testing::write_file;

constexpr int signal_frames = 120;

void append_sample(std::string& pcm, int16_t sample) {
  pcm.push_back(static_cast<char>(sample & 0xff));
  pcm.push_back(static_cast<char>((sample >> 8) & 0xff));
}

// The inputs: the shipped speech and three signals made with integer arithmetic.
std::map<std::string, std::string> input_signals() {
  std::map<std::string, std::string> signals;
  signals["speech"] = read_file(std::string(G7231_SOURCE_DIR) + "/samples/speech.pcm");
  signals["silence"] = std::string(2 * frame_length * signal_frames, '\0');
  // A 1 kHz tone: one period of eight samples, 10000 times the sine rounded.
  const int16_t period[8] = {0, 7071, 10000, 7071, 0, -7071, -10000, -7071};
  std::string tone, noise;
  int16_t seed = 12345;
  for (int n = 0; n < frame_length * signal_frames; ++n) {
    append_sample(tone, period[n % 8]);
    append_sample(noise, rand_next(seed));  // full-scale white noise
  }
  signals["tone"] = tone;
  signals["noise"] = noise;
  return signals;
}

struct Mode {
  const char* name;
  std::vector<std::string> options;
  int rate;
  int16_t vad;
};

const Mode modes[] = {{"63", {"-rate63"}, rate_63, 0},
                      {"63vad", {"-rate63", "-vad"}, rate_63, 1},
                      {"53", {"-rate53"}, rate_53, 0},
                      {"53vad", {"-rate53", "-vad"}, rate_53, 1}};

// How the outputs are made: encode(mode, pcm) and decode(stream) return the bytes written.
struct Coder {
  std::function<std::string(const Mode&, const std::string&)> encode;
  std::function<std::string(const std::string&)> decode;
};

// Runs the program on input bytes and returns what it wrote.
std::string run_on(const ScratchDir& dir, std::vector<std::string> options, const std::string& input) {
  const std::string in = dir.path("in"), out = dir.path("out");
  write_file(in, input);
  options.push_back(in);
  options.push_back(out);
  const testing::ProgramResult r = run_program(options);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(out);
}

// The g7231 program, as its users run it.
Coder program_coder(const ScratchDir& dir) {
  return {[&dir](const Mode& mode, const std::string& pcm) {
            std::vector<std::string> options = mode.options;
            options.insert(options.begin(), "-e");
            return run_on(dir, options, pcm);
          },
          [&dir](const std::string& stream) { return run_on(dir, {"-d"}, stream); }};
}

// Runs loop from a stream holding input into a memory stream; returns what it wrote.
template <typename Loop>
std::string run_loop(const std::string& input, Loop loop) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  char* written = nullptr;
  size_t written_size = 0;
  std::FILE* out = open_memstream(&written, &written_size);
  if (in != nullptr && out != nullptr) loop(in, out);
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
  std::string bytes(written != nullptr ? written : "", written_size);
  std::free(written);
  return bytes;
}

// The program's frame loops on channels that run on path.
Coder channel_coder(VectorPath path) {
  return {[path](const Mode& mode, const std::string& pcm) {
            return run_loop(pcm, [&](std::FILE* in, std::FILE* out) {
              EncoderChannel channel;
              init_encoder_channel(channel, mode.rate, mode.vad);
              channel.vector_path = path;
              encode_loop(channel, in, out, static_cast<int>(pcm.size() / (2 * frame_length)));
            });
          },
          [path](const std::string& stream) {
            return run_loop(stream, [&](std::FILE* in, std::FILE* out) {
              DecoderChannel channel;
              init_decoder_channel(channel);
              channel.vector_path = path;
              decode_loop(channel, in, out);
            });
          }};
}

// Decodes a stream frame by frame, declaring lost every frame whose number
// lost_frame accepts, and returns the 16-bit samples.
template <typename LostRule>
std::string decode_with_losses(VectorPath path, const std::string& stream, LostRule lost_frame) {
  DecoderChannel channel;
  init_decoder_channel(channel);
  channel.vector_path = path;
  std::string pcm;
  uint8_t frame[coded_frame_bytes] = {};
  double out[frame_length];
  size_t pos = 0;
  for (int i = 0; pos < stream.size(); ++i) {
    const size_t length = static_cast<size_t>(coded_frame_length(static_cast<uint8_t>(stream[pos])));
    for (size_t k = 0; k < length && pos + k < stream.size(); ++k) frame[k] = static_cast<uint8_t>(stream[pos + k]);
    pos += length;
    decode_frame(channel, out, frame, lost_frame(i) ? 1 : 0);
    for (double x : out) append_sample(pcm, round_to_pcm(x));
  }
  return pcm;
}

// Every output of the fixed inputs, by name, made by coder; the lost frames are
// decoded on channels that run on path.
std::map<std::string, std::string> golden_outputs(const Coder& coder, VectorPath path) {
  std::map<std::string, std::string> outputs;
  std::map<std::string, std::string> coded;
  for (const auto& [signal, pcm] : input_signals()) {
    for (const Mode& mode : modes) {
      const std::string name = signal + "." + mode.name;
      coded[name] = coder.encode(mode, pcm);
      outputs[name + ".bit"] = coded[name];
      outputs[name + ".bit.pcm"] = coder.decode(coded[name]);
    }
  }
  // Every frame kind at both rates, then bytes from the 16-bit generator, many
  // of them invalid frames.
  std::string mixed = coded["speech.63vad"] + coded["speech.53vad"];
  int16_t seed = 4321;
  for (int i = 0; i < 6000; ++i) mixed.push_back(static_cast<char>(rand_next(seed) >> 4));
  outputs["mixed.bit.pcm"] = coder.decode(mixed);

  // Isolated losses and a run of losses longer than the concealment lasts.
  auto lost = [](int i) { return i % 11 == 5 || (i >= 40 && i < 46); };
  outputs["speech.63.lost.pcm"] = decode_with_losses(path, coded["speech.63"], lost);
  outputs["speech.53vad.lost.pcm"] = decode_with_losses(path, coded["speech.53vad"], lost);
  outputs["mixed.lost.pcm"] = decode_with_losses(path, mixed, lost);
  return outputs;
}

const std::map<std::string, std::string> golden_digests = {
    {"mixed.bit.pcm", "4d134964fe5b734ba881d963f799fc21d2e89c871e92316e6743c8bf719ce8c1"},
    {"mixed.lost.pcm", "5721642d8dc2639101886c0899e1e35e22ea22e07a2171e0b8ebb637d01ea244"},
    {"noise.53.bit", "4188aff560ea02df2388646d40e530b844b200e8c3796a96357ef96b8873b6b0"},
    {"noise.53.bit.pcm", "e6d78604b1fe28feca39d49d7991b7c43a9087c1d755880f8762105470884aa9"},
    {"noise.53vad.bit", "4188aff560ea02df2388646d40e530b844b200e8c3796a96357ef96b8873b6b0"},
    {"noise.53vad.bit.pcm", "e6d78604b1fe28feca39d49d7991b7c43a9087c1d755880f8762105470884aa9"},
    {"noise.63.bit", "f1ee7cb00c07c075c47f5ce1805f8be78cbf56598548113b192c985b40666ac4"},
    {"noise.63.bit.pcm", "e406c7ad444ac0cfef1ac5d277a4498687bc6029fd5683d92ca699dc0049e1cf"},
    {"noise.63vad.bit", "f1ee7cb00c07c075c47f5ce1805f8be78cbf56598548113b192c985b40666ac4"},
    {"noise.63vad.bit.pcm", "e406c7ad444ac0cfef1ac5d277a4498687bc6029fd5683d92ca699dc0049e1cf"},
    {"silence.53.bit", "57f7ed324a9d4ea51345c5b85d97bb807d930fdbea33cf2982f8885de45cdbce"},
    {"silence.53.bit.pcm", "6f32844ce8b1272dbd6b75842ba3180302f63f66f6d27f2de8da8465af24fd70"},
    {"silence.53vad.bit", "bc108851761120e5fb40e0bfb8a2a859abd01dfea79462b878dcd4d79d571f13"},
    {"silence.53vad.bit.pcm", "7fe765cd38488f7af3573f9f7bdf4f08a4bc7cd0dcbcb592103da7640759fc8e"},
    {"silence.63.bit", "f9a5febd19fbc970ca0f1ea8d1e668b8c382b01258c459c6548eb6bb17d0e9f4"},
    {"silence.63.bit.pcm", "82b525e4e636d6ece36cc96300155c9acf36aff864d571bc5e808c4b177e8ba3"},
    {"silence.63vad.bit", "78f47548364977743035638c497a6aa72c034b5c4cd3c8adaaa1fa0d5a3c4ef3"},
    {"silence.63vad.bit.pcm", "dea3e987d19d85ec8572154985f39065913c7c305d4588ff49e4dff4b9c91877"},
    {"speech.53.bit", "7e1f9f2bd2bbf1af6ca38ffc9ef7f8bc65b7d1a4dd9f4ff9962a9218daf5a5e6"},
    {"speech.53.bit.pcm", "49d3a18db410ce4f0f4e9c055d41f30844ba19160b3cdcaa7a8a17f89e1bcca3"},
    {"speech.53vad.bit", "7320bf4dbd0fa79b66aba1c6c4207a900a7345a7a02290323b5cf3ef1d5aeefa"},
    {"speech.53vad.bit.pcm", "1f61cf289a67dbdcb83f710f0aa8b0f64d1e6073c3a13e4c6d2dd82f6db77e16"},
    {"speech.53vad.lost.pcm", "6ba3c17ca99d5e49b921b82ba58898b57520f9f09f83e521f175f0d32e0e209a"},
    {"speech.63.bit", "062a7755346eb6e64087b8defa0d5bb1d50a835e934f85de0a037292f8dac5c1"},
    {"speech.63.bit.pcm", "122958ba6fc13f23882e0a48ebe62c1776c60a1f6973ce623515094f1d17a133"},
    {"speech.63.lost.pcm", "49f7790cdb35579b5e0b34e7dbd4f01efc4a1fad74061795777176ceca8a0b95"},
    {"speech.63vad.bit", "230217962a05295da85ce3e1ff43948cf41e80ba0b3b65d2ca3fe8c6a6d5c7f8"},
    {"speech.63vad.bit.pcm", "234fc5d1a53a9c5f561a0e3796e0272a0d3cb0c2fcba4d1de9f0df5c146af0d8"},
    {"tone.53.bit", "3cc5613c7f5eb9f898b884fa3bc26854a4267d579258d517365321343f024095"},
    {"tone.53.bit.pcm", "0bb7afaf8bc16fb62c89476565ce87cf24933f82728741c2263c31ed28587b42"},
    {"tone.53vad.bit", "3cc5613c7f5eb9f898b884fa3bc26854a4267d579258d517365321343f024095"},
    {"tone.53vad.bit.pcm", "0bb7afaf8bc16fb62c89476565ce87cf24933f82728741c2263c31ed28587b42"},
    {"tone.63.bit", "144df378e157969703ca60aa79fcf902b588eebc6e5325337608b0fc10eb7ecb"},
    {"tone.63.bit.pcm", "c6b8f885841c962a6811d6eda7fb99858b2b2a1b0f31520e6e140a32d79bb3d2"},
    {"tone.63vad.bit", "144df378e157969703ca60aa79fcf902b588eebc6e5325337608b0fc10eb7ecb"},
    {"tone.63vad.bit.pcm", "c6b8f885841c962a6811d6eda7fb99858b2b2a1b0f31520e6e140a32d79bb3d2"},
};

// outputs: in, by name. Expects every digest of the table and no other output.
void expect_golden(const std::map<std::string, std::string>& outputs) {
  std::string table;
  for (const auto& [name, bytes] : outputs) table += "    {\"" + name + "\", \"" + sha256_hex(bytes) + "\"},\n";
  EXPECT_EQ(outputs.size(), golden_digests.size()) << "digests of this build:\n" << table;
  for (const auto& [name, bytes] : outputs) {
    const auto expected = golden_digests.find(name);
    ASSERT_NE(expected, golden_digests.end()) << name << "\ndigests of this build:\n" << table;
    EXPECT_EQ(sha256_hex(bytes), expected->second) << name << " (" << bytes.size() << " bytes)";
  }
}

// The program as its users run it, on the path it picks for this processor.
TEST(GoldenDigests, ProgramOutputsMatch) {
  ScratchDir dir;
  expect_golden(golden_outputs(program_coder(dir), fastest_vector_path()));
}

// The same frame loops on channels forced onto each path the processor has.
TEST(GoldenDigests, EveryVectorPathMatches) {
  for (VectorPath path : testing::supported_vector_paths()) {
    SCOPED_TRACE(path == VectorPath::avx2 ? "avx2 path" : "baseline path");
    expect_golden(golden_outputs(channel_coder(path), path));
  }
}

TEST(GoldenDigests, Sha256OfKnownStrings) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
}  // namespace g7231
