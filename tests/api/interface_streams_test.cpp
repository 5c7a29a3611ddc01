// Channels of the public interface against the g7231 program: the same coded
// bytes and decoded samples, channels interleaved frame by frame, the rate
// switched mid-stream, and the C++ wrapper over the same calls.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/api/g7231_interface.h"
#include "g7231/g7231.hpp"
#include "tests/api/interface_support.h"

namespace g7231 {
namespace {

using testing::decode_all;
using testing::encode_all;
using testing::pcm_file_bytes;
using testing::pcm_frame;
using testing::program_output;
using testing::speech_pcm;

// One encoder and decoder pair with all that it has produced. The handles are plain pointers: the
// test that creates them must destroy them.
struct Link {
  g7231_encoder* enc;
  g7231_decoder* dec;
  std::string stream;
  std::vector<int16_t> decoded;
};

// Both links code the same speech in turns. State shared between channels would make a link differ
// from the program, which codes each stream in a run of its own.
TEST(InterfaceStreams, InterleavedChannelsEqualSeparateProgramRuns) {
  const std::vector<int16_t> speech = speech_pcm();
  Link links[] = {{g7231_encoder_create(G7231_RATE_63, 1), g7231_decoder_create(), {}, {}},
                  {g7231_encoder_create(G7231_RATE_53, 0), g7231_decoder_create(), {}, {}}};
  // Here f counts samples, not frames; an incomplete last frame would be skipped.
  for (size_t f = 0; f + pcm_frame <= speech.size(); f += pcm_frame) {
    for (Link& link : links) {
      uint8_t coded[24];
      int16_t out[pcm_frame];
      const int length = g7231_encode(link.enc, &speech[f], coded);
      // The whole 24-byte buffer is passed: bytes after the frame are ignored.
      ASSERT_EQ(g7231_decode(link.dec, coded, sizeof coded, 0, out), length);
      link.stream.append(reinterpret_cast<const char*>(coded), static_cast<size_t>(length));
      link.decoded.insert(link.decoded.end(), out, out + pcm_frame);
    }
  }
  const std::string input = pcm_file_bytes(speech);
  const std::string stream63 = program_output({"-e", "-rate63", "-vad"}, input);
  const std::string stream53 = program_output({"-e", "-rate53"}, input);
  EXPECT_EQ(links[0].stream, stream63);
  EXPECT_EQ(links[1].stream, stream53);
  EXPECT_EQ(pcm_file_bytes(links[0].decoded), program_output({"-d"}, stream63));
  EXPECT_EQ(pcm_file_bytes(links[1].decoded), program_output({"-d"}, stream53));
  // An active frame costs 24 bytes in the first stream and 20 in the second, so the first is
  // shorter only if pauses make up for it. One 4-byte frame saves 16 bytes, as much as four active
  // frames lose.
  EXPECT_LT(links[0].stream.size(), links[1].stream.size()) << "silence compression left no trace";
  for (Link& link : links) {
    g7231_encoder_destroy(link.enc);
    g7231_decoder_destroy(link.dec);
  }
}

// Rates in the pattern of the frame number: runs of 1 to 4 frames.
int scheduled_rate(size_t frame) { return (frame % 10 < 4 || frame % 10 == 6) ? G7231_RATE_63 : G7231_RATE_53; }

TEST(InterfaceStreams, RateSwitchesKeepEncoderAndDecoderInStep) {
  const std::vector<int16_t> speech = speech_pcm();
  g7231_encoder* enc = g7231_encoder_create(scheduled_rate(0), 1);
  g7231_decoder* dec = g7231_decoder_create();
  std::string stream;
  std::vector<int16_t> decoded;
  int active_frames = 0;
  for (size_t f = 0; (f + 1) * pcm_frame <= speech.size(); ++f) {
    uint8_t coded[24];
    int16_t out[pcm_frame];
    const int length = g7231_encode(enc, &speech[f * pcm_frame], coded);
    // Set after frame f is coded, so it applies to frame f + 1. The first frame has its rate from
    // the creation call.
    ASSERT_EQ(g7231_encoder_set_rate(enc, scheduled_rate(f + 1)), 0);
    // Frames of 4 bytes or 1 byte belong to pauses, and their length doesn't depend on the rate.
    // Among the longer ones, frame 4 must take 20 bytes and frame 6 must take 24.
    if (length > 4) {
      ASSERT_EQ(length, scheduled_rate(f) == G7231_RATE_63 ? 24 : 20) << "frame " << f;
      ++active_frames;
    }
    // The decoder is never told of a switch; it has to find the rate in the frame itself.
    ASSERT_EQ(g7231_decode(dec, coded, static_cast<size_t>(length), 0, out), length);
    stream.append(reinterpret_cast<const char*>(coded), static_cast<size_t>(length));
    decoded.insert(decoded.end(), out, out + pcm_frame);
    const EncoderState& e = enc->channel.state;
    const DecoderState& d = dec->channel.state;
    // The comparison is bit for bit, without a tolerance. Its size comes from the encoder's array,
    // so the decoder's must have the same type and length.
    ASSERT_EQ(std::memcmp(e.excitation_history, d.excitation_history, sizeof e.excitation_history), 0) << f;
    ASSERT_EQ(std::memcmp(e.prev_lsp, d.prev_lsp, sizeof e.prev_lsp), 0) << "frame " << f;
  }
  // Without enough active frames the length check above would hardly run, and the test would pass
  // on pauses alone.
  EXPECT_GT(active_frames, 200);
  EXPECT_EQ(pcm_file_bytes(decoded), program_output({"-d"}, stream));
  g7231_encoder_destroy(enc);
  g7231_decoder_destroy(dec);
}

TEST(InterfaceStreams, CppWrapperGivesTheCInterfacesResults) {
  const std::vector<int16_t> speech = speech_pcm();
  g7231_encoder* enc = g7231_encoder_create(G7231_RATE_53, 1);
  g7231_decoder* dec = g7231_decoder_create();
  const std::string stream = encode_all(enc, speech);
  const std::vector<int16_t> decoded = decode_all(dec, stream);
  g7231_encoder_destroy(enc);
  g7231_decoder_destroy(dec);

  Encoder encoder(G7231_RATE_53, true);
  Decoder decoder;
  // The whole stream is decoded through the new owner, which shows that the channel moved intact.
  // The emptied decoder is kept for the check further down.
  Decoder moved = std::move(decoder);
  std::string wrapped_stream;
  std::vector<int16_t> wrapped;
  for (size_t f = 0; f + pcm_frame <= speech.size(); f += pcm_frame) {
    std::array<uint8_t, max_coded_bytes> coded;
    std::array<int16_t, samples_per_frame> out;
    // The count must equal the span's fixed extent, so pcm_frame and samples_per_frame have to be
    // the same number.
    const size_t length = encoder.encode(std::span<const int16_t, samples_per_frame>(&speech[f], pcm_frame), coded);
    ASSERT_EQ(Decoder::frame_bytes(coded[0]), length);
    ASSERT_EQ(moved.decode(std::span<const uint8_t>(coded.data(), length), out), length);
    wrapped_stream.append(reinterpret_cast<const char*>(coded.data()), length);
    wrapped.insert(wrapped.end(), out.begin(), out.end());
  }
  EXPECT_EQ(wrapped_stream, stream);
  EXPECT_EQ(wrapped, decoded);

  std::array<int16_t, samples_per_frame> out;
  const uint8_t cut[3] = {0x02, 0, 0};  // a SID frame needs four bytes
  // Where the C calls return a code, the wrapper throws, with one exception type for short data, a
  // missing channel and a bad rate.
  EXPECT_THROW(moved.decode(cut, out), std::invalid_argument);
  EXPECT_THROW(moved.decode({}, out), std::invalid_argument);
  EXPECT_THROW(decoder.decode_lost(out), std::invalid_argument) << "a moved-from decoder has no channel";
  EXPECT_THROW(Encoder(2, false), std::invalid_argument);
  EXPECT_THROW(encoder.set_rate(-1), std::invalid_argument);
  // Move assignment onto an encoder that already has a channel. The temporary is destroyed at the
  // end of the statement, so the handle must have changed owner by then.
  encoder = Encoder(G7231_RATE_63, false);
  EXPECT_NE(encoder.native_handle(), nullptr);
}

}  // namespace
}  // namespace g7231
