// Golden digests: SHA-256 of what the codec writes for fixed inputs in every
// mode. The other tests check each stage against its own rules, and the in-step
// tests move encoder and decoder together, so a changed search constant can
// alter thousands of coded bytes while they all pass; these digests catch it.
// A change that is not meant to alter a coded byte or a decoded sample keeps
// them; a change that is (new tables) updates them in a commit of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/frame_loops.h"
#include "codec/api/g7231_interface.h"
#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/dimensions.h"
#include "codec/common/pcm_samples.h"
#include "codec/common/rates.h"
#include "codec/common/vector_path.h"
#include "codec/decoder/decoder_pipeline.h"
#include "tests/support/run_program.h"
#include "tests/support/sha256.h"
#include "tests/support/vector_paths.h"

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

// A 1 kHz tone: one period of eight samples, 10000 times the sine rounded.
constexpr int16_t tone_period[8] = {0, 7071, 10000, 7071, 0, -7071, -10000, -7071};

// What a piece of the pauses signal carries over its noise.
enum class Voice { none, speech, tone };

// A piece of the pauses signal, frames long: the voice (the speech sample from frame
// speech_from, or the tone) shifted right by voice_shift, plus noise from the 16-bit
// generator: each value plus tilt times the one before it (1: low-pass, -1: high-pass,
// 0: white), times a gain that moves from noise_gain to noise_gain_end over the piece,
// shifted right by noise_shift.
struct Segment {
  int frames;
  Voice voice;
  int speech_from;
  int voice_shift;
  int noise_shift;
  int tilt;
  int noise_gain;
  int noise_gain_end;
};

// Speech alone, or over a floor when noise_shift is given.
constexpr Segment speech_part(int speech_from, int frames, int voice_shift = 0, int noise_shift = 0) {
  const int floor_gain = noise_shift > 0 ? 1 : 0;
  return {frames, Voice::speech, speech_from, voice_shift, noise_shift, 0, floor_gain, floor_gain};
}
constexpr Segment tone_part(int frames, int voice_shift, int noise_shift) {
  return {frames, Voice::tone, 0, voice_shift, noise_shift, 0, 1, 1};
}
constexpr Segment noise_part(int frames, int shift, int tilt = 0, int gain = 1, int gain_end = 1) {
  return {frames, Voice::none, 0, 0, shift, tilt, gain, gain_end};
}

// Bursts of the speech sample and pauses of faint noise, made so that silence compression
// sends SID frames inside the pauses as well as at their starts and the detector's noise
// estimate decides frames. The first pause turns its spectral tilt every six frames; the
// second starts near the detector's threshold and drops by 12 dB every eight frames. Then
// speech over a floor and a steady tone over it (periodic, so the estimate falls) lead to
// a floor 3.5 dB up, which stays speech to the detector until its estimate has risen, and
// eases down by 1.6 dB; speech 30 dB down over the first floor and speech 36 dB down over
// a floor 12 dB lower end it.
constexpr Segment pause_segments[] = {speech_part(10, 50),
                                      noise_part(6, 11, 1),
                                      noise_part(6, 11, -1),
                                      noise_part(6, 11, 1),
                                      noise_part(6, 11, -1),
                                      noise_part(6, 11),
                                      speech_part(170, 50),
                                      noise_part(12, 14, 0, 24, 24),
                                      noise_part(8, 11),
                                      noise_part(8, 13),
                                      noise_part(8, 15),
                                      speech_part(260, 30, 0, 9),
                                      tone_part(40, 3, 9),
                                      noise_part(30, 14, 0, 48, 48),
                                      noise_part(30, 14, 0, 48, 40),
                                      speech_part(200, 80, 5, 9),
                                      speech_part(60, 50, 6, 11)};
constexpr int first_pause = 1;         // its first piece
constexpr int second_pause_quiet = 9;  // the second pause 12 dB down
constexpr int burst_after_second_pause = 11;

// The number of frames before piece number first.
constexpr int frames_before(int first) {
  int frames = 0;
  for (int i = 0; i < first; ++i) frames += pause_segments[i].frames;
  return frames;
}
constexpr int second_pause_end = frames_before(burst_after_second_pause);

int16_t speech_sample(const std::string& speech, int n) {
  return static_cast<int16_t>(static_cast<uint8_t>(speech[2 * n]) | static_cast<uint8_t>(speech[2 * n + 1]) << 8);
}

std::string pauses_signal(const std::string& speech) {
  std::string pcm;
  int16_t seed = 777;
  int previous = 0;
  for (const Segment& segment : pause_segments) {
    for (int n = 0; n < frame_length * segment.frames; ++n) {
      const int gain =
          segment.noise_gain + (segment.noise_gain_end - segment.noise_gain) * (n / frame_length) / segment.frames;
      const int value = rand_next(seed);
      int sample = ((value + segment.tilt * previous) * gain) >> segment.noise_shift;
      previous = value;
      if (segment.voice == Voice::speech) {
        sample += speech_sample(speech, frame_length * segment.speech_from + n) >> segment.voice_shift;
      } else if (segment.voice == Voice::tone) {
        sample += tone_period[n % 8] >> segment.voice_shift;
      }
      append_sample(pcm, static_cast<int16_t>(std::clamp(sample, -32768, 32767)));
    }
  }
  return pcm;
}

// The inputs: the shipped speech, speech with pauses over faint noise, and three
// signals made with integer arithmetic.
std::map<std::string, std::string> input_signals() {
  std::map<std::string, std::string> signals;
  signals["speech"] = read_file(std::string(G7231_SOURCE_DIR) + "/samples/speech.pcm");
  signals["pauses"] = pauses_signal(signals["speech"]);
  signals["silence"] = std::string(2 * frame_length * signal_frames, '\0');
  std::string tone, noise;
  int16_t seed = 12345;
  for (int n = 0; n < frame_length * signal_frames; ++n) {
    append_sample(tone, tone_period[n % 8]);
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

// The program's frame loops on channels that run on path and code with
// tables (null: the compiled-in set).
Coder channel_coder(VectorPath path, const g7231_tables* tables = nullptr) {
  return {[path, tables](const Mode& mode, const std::string& pcm) {
            return run_loop(pcm, [&](std::FILE* in, std::FILE* out) {
              g7231_encoder* encoder = g7231_encoder_create_with_tables(mode.rate, mode.vad, tables);
              encoder->channel.vector_path = path;
              encode_loop(encoder, in, out, static_cast<int64_t>(pcm.size() / (2 * frame_length)));
              g7231_encoder_destroy(encoder);
            });
          },
          [path, tables](const std::string& stream) {
            return run_loop(stream, [&](std::FILE* in, std::FILE* out) {
              g7231_decoder* decoder = g7231_decoder_create_with_tables(tables);
              decoder->channel.vector_path = path;
              decode_loop(decoder, in, out);
              g7231_decoder_destroy(decoder);
            });
          }};
}

// Decodes a stream frame by frame, declaring lost every frame whose number
// lost_frame accepts, and returns the 16-bit samples. observe, when given, sees
// the channel after each frame with the frame's number and whether it was lost.
using FrameObserver = std::function<void(int, bool, const DecoderChannel&)>;
template <typename LostRule>
std::string decode_with_losses(VectorPath path, const std::string& stream, LostRule lost_frame,
                               const FrameObserver& observe = nullptr) {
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
    if (observe) observe(i, lost_frame(i), channel);
    for (double x : out) append_sample(pcm, round_to_pcm(x));
  }
  return pcm;
}

// Losses in the pauses signal: two frames inside each of the first two pauses, the last two
// frames of the second pause with the first two of the speech after it, and one frame later
// in that speech.
bool pause_losses(int i) {
  const int in_first_pause = frames_before(first_pause) + 10, in_second_pause = frames_before(second_pause_quiet) + 2;
  return i == in_first_pause || i == in_first_pause + 1 || i == in_second_pause || i == in_second_pause + 1 ||
         (i >= second_pause_end - 2 && i < second_pause_end + 2) || i == second_pause_end + 8;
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
  outputs["pauses.63vad.lost.pcm"] = decode_with_losses(path, coded["pauses.63vad"], pause_losses);
  outputs["pauses.53vad.lost.pcm"] = decode_with_losses(path, coded["pauses.53vad"], pause_losses);
  return outputs;
}

const std::map<std::string, std::string> golden_digests = {
    {"mixed.bit.pcm", "0eb400f628b7aeb3f0981ec583782818ad433e442fa2d809c071ba29989dd109"},
    {"mixed.lost.pcm", "e1889039f66980aca0e2eb56860e57b4a07879e454b8f08f716dcc68b142ae2b"},
    {"noise.53.bit", "77bb82d4896bb7e2ea3a4f3f70f4863d8ee817f78ea4ce158b08553f5596378f"},
    {"noise.53.bit.pcm", "3cbb5c1d42a6881e2c690bc6559b63578b069bf87a2ccfb774c1ef43e8a32c1a"},
    {"noise.53vad.bit", "77bb82d4896bb7e2ea3a4f3f70f4863d8ee817f78ea4ce158b08553f5596378f"},
    {"noise.53vad.bit.pcm", "3cbb5c1d42a6881e2c690bc6559b63578b069bf87a2ccfb774c1ef43e8a32c1a"},
    {"noise.63.bit", "ca7cf2963fe952aa077fafb4c5c903e3b224a0686e1e8b37f04ff2435e56f807"},
    {"noise.63.bit.pcm", "8cb3b32f5e18a777d1673263ed1ff9e03783310a7bf43c9dde299a2c5aa59da6"},
    {"noise.63vad.bit", "ca7cf2963fe952aa077fafb4c5c903e3b224a0686e1e8b37f04ff2435e56f807"},
    {"noise.63vad.bit.pcm", "8cb3b32f5e18a777d1673263ed1ff9e03783310a7bf43c9dde299a2c5aa59da6"},
    {"pauses.53.bit", "1024d664f10f742b6983ce7372efd5b9b94db2a87070f6853756418dc0cbcc7d"},
    {"pauses.53.bit.pcm", "d966764f0cf2645daceec8732e4de9d1dcaa7d21331422158c02a5aaf1a8c237"},
    {"pauses.53vad.bit", "e1234634a578f24031134e4c6f0147bb0f3a9b4a7b2fc6c1f49d06701096d341"},
    {"pauses.53vad.bit.pcm", "6b42c31638465ae9f2a2c4ee3472195ed187595066a4d22c575e1aa431e44363"},
    {"pauses.53vad.lost.pcm", "39f872bafc044f242e4442526c393a5fa89519c79cb35873cbfb40ac9eeb2b0d"},
    {"pauses.63.bit", "ebfa4e178b2af8eeaae9c7fec1e8a0b01cd3ce0cec1419f974a197e8ab78c429"},
    {"pauses.63.bit.pcm", "e454f7d5964e5515e384ee4e94e1f9ffed6b82cfc395e5745174666ef3c024b0"},
    {"pauses.63vad.bit", "a57c5867548c119b7153867576f8c0b5adb8b21eb5ab3ae45e5d1265ab29a223"},
    {"pauses.63vad.bit.pcm", "29d0e466ab862ff2488244f6d00a340bb75bc61d7126484d7896c9b9fac20972"},
    {"pauses.63vad.lost.pcm", "a9e95cfb63ebf38fbeb79a7c82b0dbf9adda593e142245f052720ecd5fe6a581"},
    {"silence.53.bit", "54bbaf259cd456391551247d08cca63ff6cd7fdf70d16290cf877397621a8518"},
    {"silence.53.bit.pcm", "936ba940da9009a487c8992e5a18ac38f984657d467e3176c6cd16cb3cae2792"},
    {"silence.53vad.bit", "293e54f01b114d01a5ecd5d906b7bd398f6fa3445da2d8d3fc7d2e7c916abccd"},
    {"silence.53vad.bit.pcm", "3ad63eda51bffa4ee250f9a27810294aee8954654f33da41ffe35a3e84ba0bcc"},
    {"silence.63.bit", "007d1e3c9ed7c782b7b7bc682fef88114602efcf2ad43dd8a099141a3a97744e"},
    {"silence.63.bit.pcm", "b06af80cecc9907f251abe74d53ce22ca52ae2827428cd1b5d87ac66ecf1bfe4"},
    {"silence.63vad.bit", "d34ac5fc5c875c1164511d004b607cdf59b282c47ca35f3380e9b2b71d011fc1"},
    {"silence.63vad.bit.pcm", "fa70f4fd3fe981c875156939b38cce7b6b44b26dbae585b3f5375632432f2056"},
    {"speech.53.bit", "2b0a59cfa0534fc18b9da0b7f993aef7d700c03f2e3bc3d75bf8410dceec65cb"},
    {"speech.53.bit.pcm", "dc7ee48e2731e180451890ddff553d13c0e7ea401ca9878d7b833559413813f0"},
    {"speech.53vad.bit", "e4c0788992318141bc70543a17f31b59e6b65e3c8a3cd414209fb14d8f5d0290"},
    {"speech.53vad.bit.pcm", "42082cdc4fb9a421ea1eb8b81dda984dcb980c14ddda21db1d7b683bcd83cb04"},
    {"speech.53vad.lost.pcm", "8c06874b931de9a5ad385977d8c687c56666b4c01407f5e46b711551255914ab"},
    {"speech.63.bit", "e7311eee11b2ee9e1106b215218f68c17fdc4529939b4f94aed69c8f6812c2eb"},
    {"speech.63.bit.pcm", "9dd03aff2b5f3c7920354ab97203aafd200085bc361dcef28364dd7cecdc1fd5"},
    {"speech.63.lost.pcm", "cd2814834e3e6b1afaeef1ed96eb087e0984a477b0159ce85985916063512d33"},
    {"speech.63vad.bit", "7a1b0a62785017a49b0b3b6decd78fb1cb6bc42aaffdab23dc28b90e03c3931b"},
    {"speech.63vad.bit.pcm", "d7aa52051bf7c077e4a598204dc37fbbf6b2f5d44c93023dc0d26dedb316719b"},
    {"tone.53.bit", "cd486945e716755555188bd186243594284aa40ccc95dc37a63b1560766d15b6"},
    {"tone.53.bit.pcm", "e845c71253ac604ac9f27fe1ada09f189bdded53c45bf22cdb38fb83c5cf8f10"},
    {"tone.53vad.bit", "cd486945e716755555188bd186243594284aa40ccc95dc37a63b1560766d15b6"},
    {"tone.53vad.bit.pcm", "e845c71253ac604ac9f27fe1ada09f189bdded53c45bf22cdb38fb83c5cf8f10"},
    {"tone.63.bit", "9ac663395d28f4dbf6b4393ae0735f35d3df102034a1c1da25bc4b192081764e"},
    {"tone.63.bit.pcm", "30ed096c8c13aacedb2ea7a0f0cebce4758ff8e227473a297e456444da39657e"},
    {"tone.63vad.bit", "9ac663395d28f4dbf6b4393ae0735f35d3df102034a1c1da25bc4b192081764e"},
    {"tone.63vad.bit.pcm", "30ed096c8c13aacedb2ea7a0f0cebce4758ff8e227473a297e456444da39657e"},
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
    SCOPED_TRACE(vector_path_name(path));
    expect_golden(golden_outputs(channel_coder(path), path));
  }
}

// The table file of version 1.0.0 codes and decodes the sample as that
// version did (its digests), with and without silence compression.
TEST(GoldenDigests, PreviousTablesCodeAsVersion1) {
  char message[512];
  g7231_tables* previous =
      g7231_tables_load(G7231_SOURCE_DIR "/codec/tables/previous/tables-1.0.0.tbl", message, sizeof message);
  ASSERT_NE(previous, nullptr) << message;
  const std::map<std::string, std::string> version1 = {
      {"speech.53vad.bit", "7320bf4dbd0fa79b66aba1c6c4207a900a7345a7a02290323b5cf3ef1d5aeefa"},
      {"speech.53vad.bit.pcm", "1f61cf289a67dbdcb83f710f0aa8b0f64d1e6073c3a13e4c6d2dd82f6db77e16"},
      {"speech.63.bit", "062a7755346eb6e64087b8defa0d5bb1d50a835e934f85de0a037292f8dac5c1"},
      {"speech.63.bit.pcm", "122958ba6fc13f23882e0a48ebe62c1776c60a1f6973ce623515094f1d17a133"},
  };
  const Coder coder = channel_coder(fastest_vector_path(), previous);
  const std::string speech = input_signals()["speech"];
  for (const Mode& mode : {modes[0], modes[3]}) {
    const std::string name = std::string("speech.") + mode.name;
    const std::string stream = coder.encode(mode, speech);
    EXPECT_EQ(sha256_hex(stream), version1.at(name + ".bit")) << name;
    EXPECT_EQ(sha256_hex(coder.decode(stream)), version1.at(name + ".bit.pcm")) << name;
  }
  g7231_tables_free(previous);
}

// The pauses signal reaches what its digests are meant to pin: at both rates the
// encoder sends SID frames inside the pauses (after a SID or untransmitted frame, not
// only after speech) and untransmitted frames, and the decoder meets lost frames both
// in silence (comfort noise goes on, also for a lost first frame of speech) and in
// speech (concealment).
TEST(GoldenDigests, PausesReachSilenceCodingAndLossesInSilence) {
  const Coder coder = channel_coder(fastest_vector_path());
  const std::string pcm = input_signals()["pauses"];
  for (const Mode& mode : {modes[1], modes[3]}) {
    SCOPED_TRACE(mode.name);
    const std::string stream = coder.encode(mode, pcm);
    std::vector<FrameType> kinds;
    for (size_t pos = 0; pos < stream.size(); pos += coded_frame_length(static_cast<uint8_t>(stream[pos]))) {
      const int rate_bits = stream[pos] & 3;
      kinds.push_back(rate_bits == 2 ? frame_sid : rate_bits == 3 ? frame_untransmitted : frame_active);
    }
    int active = 0, sid_after_speech = 0, sid_in_pause = 0, untransmitted = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const bool after_speech = i == 0 || kinds[i - 1] == frame_active;
      active += kinds[i] == frame_active;
      sid_after_speech += kinds[i] == frame_sid && after_speech;
      sid_in_pause += kinds[i] == frame_sid && !after_speech;
      untransmitted += kinds[i] == frame_untransmitted;
    }
    const std::string counts = "active " + std::to_string(active) + ", SID after speech " +
                               std::to_string(sid_after_speech) + ", SID in a pause " + std::to_string(sid_in_pause) +
                               ", untransmitted " + std::to_string(untransmitted);
    EXPECT_EQ(kinds.size(), pcm.size() / (2 * frame_length));
    EXPECT_GE(sid_after_speech, 8) << counts;
    EXPECT_GE(sid_in_pause, 12) << counts;
    EXPECT_GE(untransmitted, 50) << counts;
    EXPECT_GE(active, 200) << counts;

    int lost_in_silence = 0, lost_speech_in_silence = 0, concealed = 0;
    decode_with_losses(fastest_vector_path(), stream, pause_losses,
                       [&](int i, bool lost, const DecoderChannel& channel) {
                         if (!lost) return;
                         if (channel.cng.prev_ftype == frame_untransmitted) {
                           ++lost_in_silence;
                           lost_speech_in_silence += kinds[static_cast<size_t>(i)] == frame_active;
                         } else if (channel.state.erasure_count > 0) {
                           ++concealed;
                         }
                       });
    const std::string losses = "lost in silence " + std::to_string(lost_in_silence) + " (active in the stream " +
                               std::to_string(lost_speech_in_silence) + "), concealed " + std::to_string(concealed);
    EXPECT_GE(lost_in_silence, 6) << losses;
    EXPECT_GE(lost_speech_in_silence, 1) << losses;
    EXPECT_GE(concealed, 1) << losses;
  }
}

TEST(GoldenDigests, Sha256OfKnownStrings) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
}  // namespace g7231
