// Refused calls of the public interface: each returns its code, changes neither
// the channel nor the caller's buffers, and the channel then goes on exactly
// like one that never saw the call.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codec/api/g7231_interface.h"
#include "tests/api/interface_support.h"

// C linkage makes the linker look for the plain, unmangled name, as a C compiler emits it. The
// declaration stays outside the namespaces, and the last test of the file expects 0 from it.
extern "C" int c_header_test_run(void);

namespace g7231 {
namespace {

using testing::bytes_of;
using testing::pcm_frame;
using testing::speech_pcm;

// Fills for the output buffers before a refused call. Both are nonzero, so even a call that wrote
// only silence or zero bytes would show.
constexpr int16_t untouched_sample = 0x5555;
constexpr uint8_t untouched_byte = 0xa5;

TEST(InterfaceErrors, CreationRefusesBadArguments) {
  // Pairs of rate and silence-compression switch. Each pair has just one value out of range, so a
  // refusal can't be put down to the other argument.
  const int bad[][2] = {{2, 0}, {-1, 0}, {INT_MAX, 1}, {G7231_RATE_63, 2}, {G7231_RATE_53, -1}};
  for (const auto& args : bad) EXPECT_EQ(g7231_encoder_create(args[0], args[1]), nullptr) << args[0] << " " << args[1];
  // Destroying null must do nothing. There is no result to check: the test fails here only by
  // crashing.
  g7231_encoder_destroy(nullptr);
  g7231_decoder_destroy(nullptr);
}

// Both encoders get the same speech, but only enc gets the refused calls. Comparing its record's
// bytes shows a change at once; the twin also reveals, through later frames, a change in anything
// outside the record.
TEST(InterfaceErrors, RefusedEncoderCallsChangeNothing) {
  const std::vector<int16_t> speech = speech_pcm();
  g7231_encoder* enc = g7231_encoder_create(G7231_RATE_53, 1);
  g7231_encoder* twin = g7231_encoder_create(G7231_RATE_53, 1);
  uint8_t out[24], twin_out[24];
  // Reads 40 * 240 = 9600 samples, so the speech sample must hold at least that many.
  for (int f = 0; f < 40; ++f) {
    const int16_t* pcm = &speech[static_cast<size_t>(f) * pcm_frame];
    // Frames 3, 13, 23 and 33: the channel has already coded speech by then, so a reset or
    // overwritten state differs from a new one.
    if (f % 10 == 3) {
      const std::vector<unsigned char> before = bytes_of(*enc);
      std::memset(out, untouched_byte, sizeof out);
      EXPECT_EQ(g7231_encoder_set_rate(nullptr, G7231_RATE_63), G7231_ERR_NULL);
      EXPECT_EQ(g7231_encoder_set_rate(enc, 2), G7231_ERR_ARG);
      EXPECT_EQ(g7231_encoder_set_rate(enc, -1), G7231_ERR_ARG);
      EXPECT_EQ(g7231_encode(nullptr, pcm, out), G7231_ERR_NULL);
      EXPECT_EQ(g7231_encode(enc, nullptr, out), G7231_ERR_NULL);
      EXPECT_EQ(g7231_encode(enc, pcm, nullptr), G7231_ERR_NULL);
      EXPECT_EQ(g7231_encoder_set_highpass(nullptr, 1), G7231_ERR_NULL);
      EXPECT_EQ(g7231_encoder_set_highpass(enc, 2), G7231_ERR_ARG);
      EXPECT_EQ(g7231_encoder_set_highpass(enc, -1), G7231_ERR_ARG);
      EXPECT_EQ(g7231_encoder_reset(nullptr), G7231_ERR_NULL);
      EXPECT_EQ(bytes_of(*enc), before) << "frame " << f;
      for (const uint8_t b : out) ASSERT_EQ(b, untouched_byte);
    }
    // Only length bytes are compared. Beyond them out may still hold the fill pattern, which
    // twin_out never receives.
    const int length = g7231_encode(enc, pcm, out);
    ASSERT_EQ(g7231_encode(twin, pcm, twin_out), length);
    ASSERT_EQ(std::memcmp(out, twin_out, static_cast<size_t>(length)), 0) << "frame " << f;
  }
  g7231_encoder_destroy(enc);
  g7231_encoder_destroy(twin);
}

// One refused decode call. A null flag replaces that argument with a null pointer; the other
// fields are passed as they are.
struct BadDecode {
  const char* name;
  bool null_decoder, null_frame, null_pcm;
  // The low two bits tell the decoder how long the frame must be: 0xfc & 3 is 0, a 24-byte frame,
  // so a single byte of it is too short.
  uint8_t first_byte;
  size_t len;
  // With 1 the frame counts as lost and needs no data. The two lost rows therefore pass a null
  // frame and must fail on the other null pointer.
  int lost;
  int expected;
};

const BadDecode bad_decodes[] = {
    {"no decoder", true, false, false, 0x00, 24, 0, G7231_ERR_NULL},
    {"no frame", false, true, false, 0x00, 24, 0, G7231_ERR_NULL},
    {"no samples", false, false, true, 0x00, 24, 0, G7231_ERR_NULL},
    {"lost, no samples", false, true, true, 0x00, 0, 1, G7231_ERR_NULL},
    {"lost, no decoder", true, true, false, 0x00, 0, 1, G7231_ERR_NULL},
    {"empty", false, false, false, 0x00, 0, 0, G7231_ERR_SHORT},
    {"6.3 kbit/s, 23 bytes", false, false, false, 0x00, 23, 0, G7231_ERR_SHORT},
    {"6.3 kbit/s, 1 byte", false, false, false, 0xfc, 1, 0, G7231_ERR_SHORT},
    {"5.3 kbit/s, 19 bytes", false, false, false, 0x01, 19, 0, G7231_ERR_SHORT},
    {"SID, 3 bytes", false, false, false, 0x02, 3, 0, G7231_ERR_SHORT},
};

// Every bad call between the frames of a stream with speech and pauses.
TEST(InterfaceErrors, RefusedDecoderCallsChangeNothing) {
  g7231_encoder* enc = g7231_encoder_create(G7231_RATE_63, 1);
  const std::string stream = testing::encode_all(enc, speech_pcm());
  g7231_encoder_destroy(enc);
  g7231_decoder* dec = g7231_decoder_create();
  g7231_decoder* twin = g7231_decoder_create();
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  int16_t pcm[pcm_frame], twin_pcm[pcm_frame];
  int frame = 0;
  for (size_t at = 0; at < stream.size(); ++frame) {
    if (frame % 7 == 2) {
      for (const BadDecode& bad : bad_decodes) {
        // A frame buffer of exactly len bytes, so that the sanitizers catch a read past it.
        std::vector<uint8_t> cut(bad.len + (bad.len == 0 ? 1 : 0), 0x5a);
        // A length of 0 still gets a buffer of one byte, so this write is valid and data() is not
        // null. The empty case is then refused as short, not as a null frame.
        cut[0] = bad.first_byte;
        std::fill(pcm, pcm + pcm_frame, untouched_sample);
        // Taken anew for each case, so that a change is reported under the name of the call that
        // made it.
        const std::vector<unsigned char> before = bytes_of(*dec);
        EXPECT_EQ(g7231_decode(bad.null_decoder ? nullptr : dec, bad.null_frame ? nullptr : cut.data(), bad.len,
                               bad.lost, bad.null_pcm ? nullptr : pcm),
                  bad.expected)
            << bad.name;
        EXPECT_EQ(bytes_of(*dec), before) << bad.name;
        for (const int16_t s : pcm) ASSERT_EQ(s, untouched_sample) << bad.name;
      }
      const std::vector<unsigned char> before = bytes_of(*dec);
      EXPECT_EQ(g7231_decoder_set_postfilter(nullptr, 0), G7231_ERR_NULL);
      EXPECT_EQ(g7231_decoder_set_postfilter(dec, 2), G7231_ERR_ARG);
      EXPECT_EQ(g7231_decoder_set_postfilter(dec, -1), G7231_ERR_ARG);
      EXPECT_EQ(g7231_decoder_reset(nullptr), G7231_ERR_NULL);
      EXPECT_EQ(bytes_of(*dec), before);
    }
    // The frame alone, in a buffer of its own length.
    const int length = g7231_frame_bytes(bytes[at]);
    // The copy needs length bytes left in the stream, which holds because the encoder wrote whole
    // frames. The length is at least 1, so the loop moves on.
    const std::vector<uint8_t> exact(bytes + at, bytes + at + length);
    ASSERT_EQ(g7231_decode(dec, exact.data(), exact.size(), 0, pcm), length);
    // The twin gets the whole rest of the stream, dec just one frame; equal samples also show that
    // the bytes after a frame have no influence.
    ASSERT_EQ(g7231_decode(twin, bytes + at, stream.size() - at, 0, twin_pcm), length);
    ASSERT_EQ(std::memcmp(pcm, twin_pcm, sizeof pcm), 0) << "frame " << frame;
    at += static_cast<size_t>(length);
  }
  g7231_decoder_destroy(dec);
  g7231_decoder_destroy(twin);
}

TEST(InterfaceErrors, FrameLengthsAndErrorTexts) {
  // Indexed by the low two bits of the first byte; the upper six must not matter. For example 0xfe
  // & 3 is 2, so 4 bytes.
  const int lengths[4] = {24, 20, 4, 1};
  for (int b = 0; b < 256; ++b) EXPECT_EQ(g7231_frame_bytes(static_cast<uint8_t>(b)), lengths[b & 3]) << b;

  EXPECT_STREQ(g7231_strerror(0), "success");
  std::set<std::string> texts;
  for (const int code : {G7231_ERR_NULL, G7231_ERR_ARG, G7231_ERR_SHORT}) {
    const std::string text = g7231_strerror(code);
    EXPECT_NE(text, "unknown error");
    // The insertion fails on a text already in the set, so two codes can't share a message.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  // Positive values are unknown too, even 24, which a successful encode returns as a length.
  for (const int code : {1, 24, -4, INT_MIN, INT_MAX}) EXPECT_STREQ(g7231_strerror(code), "unknown error") << code;
}

TEST(InterfaceErrors, HeaderCompilesAsCAndWorks) { EXPECT_EQ(c_header_test_run(), 0); }

}  // namespace
}  // namespace g7231
