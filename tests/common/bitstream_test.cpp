/*
 * Checks the bit-level frame coding: the field primitives, the frame length rule, and the packer
 * and unpacker in both directions. Layout tests read packed bytes through an independent bit
 * reader, and unpacking tests build their input with the matching writer, so an error shared by
 * packer and unpacker can't cancel out as it could in a round trip. The fixture's rate goes to the
 * packer by value and is updated by the unpacker, so within a test it carries over from one
 * unpacked frame to the next. Random records and random bytes then cover combinations the fixed
 * cases leave out.
 */
#include "codec/common/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codec/common/rates.h"

namespace g7231 {
namespace {

// Bit-field access on a coded frame, written independently of put_bits/get_bits:
// bit i of the frame is bit i mod 8 of byte i div 8, fields least significant bit first.
void set_field(uint8_t* bytes, int first, int width, int value) {
  // Writes zeros as well as ones, so a field can be overwritten in a frame that is already filled.
  // Bits of value above width are dropped. For first = 26 the first bit goes to byte 3 under mask
  // 0x04, and a 7-bit field from there ends in bit 0 of byte 4.
  for (int i = 0; i < width; ++i) {
    const int bit = first + i;
    const auto mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1) {
      bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | mask);
    } else {
      bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] & ~mask);
    }
  }
}

int field(const uint8_t* bytes, int first, int width) {
  int value = 0;
  for (int i = 0; i < width; ++i) value |= ((bytes[(first + i) / 8] >> ((first + i) % 8)) & 1) << i;
  return value;
}

// Offsets follow from the widths before them: 2 rate bits and 24 LSP bits put the first lag code
// at 26; its 7 bits and a 2-bit lag offset put the second at 35, and the same again puts the first
// gain at 44.
constexpr int lag_code_bit[2] = {26, 35};
constexpr int gain_bit[4] = {44, 56, 68, 80};
// Four 12-bit gains from 44 end at 92 and four grid bits follow, which gives 96. This holds for
// the 6.3 layout only; at 5.3 the pulse positions start at this bit.
constexpr int reserved_bit = 96;
// The highest accepted lag code, 123, plus the minimum lag of 18.
constexpr int max_valid_lag = 141;

class BitstreamTest : public ::testing::Test {
 protected:
  int rate = rate_63;  // the rate the packer codes at and the unpacker sets
};

// An active frame with both lags valid and all gains zero.
void active_frame(uint8_t bytes[coded_frame_bytes], int rate_bits, int lag0, int lag1) {
  // Clearing first leaves both lag offsets and all four gains at zero, which pass the unpacker's
  // checks at either rate. A test that then changes one field knows that field alone decides the
  // outcome.
  std::memset(bytes, 0, coded_frame_bytes);
  set_field(bytes, 0, 2, rate_bits);
  // The lag must be at least min_pitch_lag: a smaller one gives a negative code whose low 7 bits
  // are written, so 17 would become code 127.
  set_field(bytes, lag_code_bit[0], 7, lag0 - min_pitch_lag);
  set_field(bytes, lag_code_bit[1], 7, lag1 - min_pitch_lag);
}

TEST_F(BitstreamTest, FrameLengthFollowsTheTwoLowBits) {
  const struct {
    uint8_t first_byte;
    int length;
  } cases[] = {{0x00, 24}, {0x01, 20}, {0x02, 4}, {0x03, 1}, {0x07, 1}, {0xff, 1}, {0xfc, 24}, {0x0a, 4}};
  for (const auto& c : cases) EXPECT_EQ(coded_frame_length(c.first_byte), c.length) << int(c.first_byte);
}

TEST_F(BitstreamTest, PutAndGetBitsAreLeastSignificantFirst) {
  // A 12-bit field from bit 5 spans three bytes; the bits around it stay as they are.
  // get_bits reads the four bytes from a field's first.
  uint8_t bytes[4 + get_bits_padding] = {0x1f};
  int at = 5;
  put_bits(bytes, at, 0x6b5, 12);
  EXPECT_EQ(at, 17);
  EXPECT_EQ(field(bytes, 0, 5), 0x1f);
  EXPECT_EQ(field(bytes, 5, 12), 0x6b5);
  EXPECT_EQ(field(bytes, 17, 15), 0);

  at = 5;
  // Reading the field back in two parts shows that the low bits come first and that the position
  // advances by each width: 0x6b5 yields 0x5, then 0x6b.
  EXPECT_EQ(get_bits(bytes, at, 4), 0x5);
  EXPECT_EQ(get_bits(bytes, at, 8), 0x6b);
  EXPECT_EQ(at, 17);
  // A 24-bit field at bit 7 reaches into a fourth byte.
  uint8_t wide[4 + get_bits_padding] = {};
  // Bits 7 to 30 touch bytes 0 to 3, the widest span a 24-bit field can have within the four bytes
  // get_bits reads.
  at = 7;
  put_bits(wide, at, 0xabcdef, 24);
  at = 7;
  EXPECT_EQ(get_bits(wide, at, 24), 0xabcdef);
  // Only the n lowest bits of a negative value are written.
  uint8_t low[1] = {};
  at = 0;
  put_bits(low, at, -1, 3);
  EXPECT_EQ(low[0], 7);
}

TEST_F(BitstreamTest, UntransmittedFrameIsOneByte) {
  FrameParams params{};
  // Neither this index nor the 0x55 fill may survive: the packer has to write the type bits alone
  // and clear the rest of the full-size buffer.
  params.lsp_index = 0xabcdef;
  uint8_t bytes[coded_frame_bytes];
  std::memset(bytes, 0x55, sizeof bytes);
  pack_frame(params, bytes, frame_untransmitted, rate);
  EXPECT_EQ(bytes[0], 3);
  for (int i = 1; i < coded_frame_bytes; ++i) EXPECT_EQ(bytes[i], 0) << i;

  for (const uint8_t first : {uint8_t{0x03}, uint8_t{0x07}, uint8_t{0xff}}) {
    uint8_t in[coded_frame_bytes];
    std::memset(in, 0xff, sizeof in);
    in[0] = first;
    // Starts at a different type, so the check below passes only if the unpacker writes it.
    FrameType ftype = frame_active;
    const FrameParams out = unpack_frame(in, ftype, rate, 0);
    EXPECT_EQ(ftype, frame_untransmitted);
    EXPECT_EQ(out.lsp_index, 0);
    EXPECT_EQ(out.erased, 0);
  }
}

TEST_F(BitstreamTest, SidFramePacksToItsFourBytesAndBack) {
  rate = rate_53;
  FrameParams params{};
  params.lsp_index = 258;
  params.sub[0].fcb_gain_index = 45;
  uint8_t bytes[coded_frame_bytes];
  pack_frame(params, bytes, frame_sid, rate);
  // Type bits 2 plus 258 << 2 make 0x40a, stored low byte first as 0x0a, 0x04, 0x00. The gain
  // index starts at bit 26, two bits into the last byte: 45 << 2 = 0xb4.
  const uint8_t expected[4] = {0x0a, 0x04, 0x00, 0xb4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
  for (int i = 4; i < coded_frame_bytes; ++i) EXPECT_EQ(bytes[i], 0) << i;

  // Bits past the SID frame's 32 must not be read.
  std::memset(bytes + 4, 0xff, coded_frame_bytes - 4);
  FrameType ftype = frame_active;
  const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
  EXPECT_EQ(ftype, frame_sid);
  EXPECT_EQ(out.erased, 0);
  EXPECT_EQ(out.lsp_index, 258);
  EXPECT_EQ(out.sub[0].fcb_gain_index, 45);
  EXPECT_EQ(rate, rate_53);
}

TEST_F(BitstreamTest, LagCodesAbove123EraseTheFrame) {
  // The 7-bit code can hold up to 127, but 124 would already mean a lag of 142. Either lag alone
  // is enough to erase the frame, and the type is still reported as active.
  const struct {
    int code0, code1;
    bool erased;
  } cases[] = {{123, 0, false}, {124, 0, true}, {127, 0, true}, {0, 124, true}, {0, 123, false}};
  for (const auto& c : cases) {
    uint8_t bytes[coded_frame_bytes] = {};
    set_field(bytes, lag_code_bit[0], 7, c.code0);
    set_field(bytes, lag_code_bit[1], 7, c.code1);
    FrameType ftype = frame_sid;
    const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
    EXPECT_EQ(ftype, frame_active);
    EXPECT_EQ(out.erased != 0, c.erased) << c.code0 << " " << c.code1;
    if (!c.erased) {
      EXPECT_EQ(out.olp_lag[0], c.code0 + min_pitch_lag);
      EXPECT_EQ(out.olp_lag[1], c.code1 + min_pitch_lag);
    }
  }
  uint8_t bytes[coded_frame_bytes] = {};
  set_field(bytes, lag_code_bit[0], 7, 123);
  FrameType ftype;
  EXPECT_EQ(unpack_frame(bytes, ftype, rate, 0).olp_lag[0], max_valid_lag);
}

TEST_F(BitstreamTest, GainLimitsAndTrainFlagDependOnRateAndHalfFrameLag) {
  // At 6.3 a lag below 58 limits the gain index to 84 and makes the top bit the train flag;
  // otherwise all 12 bits are gain index * 24 + fixed codebook index, with a limit of 169. So 4087
  // is flag 1, 84 and 23 at lag 57, but at lag 58 its quotient is 170 and the frame is erased.
  // Subframes 0 and 1 follow lag0, 2 and 3 follow lag1. At 5.3 the short lag changes nothing: 2048
  // + 23 splits into 86 and 7.
  const struct {
    int rate_bits, lag0, lag1, subframe, gain;
    bool erased;
    int gain_index, fcb_gain_index, train_flag;
  } cases[] = {
      {rate_bits_63, 57, 57, 0, 2048 + 84 * 24 + 23, false, 84, 23, 1},
      {rate_bits_63, 57, 57, 1, 2048 + 85 * 24, true, 0, 0, 0},
      {rate_bits_63, 58, 57, 0, 2048 + 84 * 24 + 23, true, 0, 0, 0},
      {rate_bits_63, 58, 57, 1, 169 * 24 + 23, false, 169, 23, 0},
      {rate_bits_63, 57, 58, 3, 170 * 24, true, 0, 0, 0},
      {rate_bits_63, 58, 57, 2, 2048 + 84 * 24 + 23, false, 84, 23, 1},
      {rate_bits_53, 20, 20, 0, 169 * 24 + 23, false, 169, 23, 0},
      {rate_bits_53, 20, 20, 3, 170 * 24, true, 0, 0, 0},
      {rate_bits_53, 57, 57, 2, 2048 + 23, false, 86, 7, 0},
  };
  for (const auto& c : cases) {
    uint8_t bytes[coded_frame_bytes];
    active_frame(bytes, c.rate_bits, c.lag0, c.lag1);
    set_field(bytes, gain_bit[c.subframe], 12, c.gain);
    FrameType ftype;
    const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
    SCOPED_TRACE(testing::Message() << "rate " << c.rate_bits << " lags " << c.lag0 << "/" << c.lag1 << " subframe "
                                    << c.subframe << " gain " << c.gain);
    // Checked before the erasure, because a frame with a bad gain still sets the rate. The
    // comparison relies on the active rate bits having the same values as the rate constants.
    EXPECT_EQ(rate, c.rate_bits);
    ASSERT_EQ(out.erased != 0, c.erased);
    if (c.erased) continue;
    const SubframeParams& sub = out.sub[c.subframe];
    EXPECT_EQ(sub.gain_index, c.gain_index);
    EXPECT_EQ(sub.fcb_gain_index, c.fcb_gain_index);
    EXPECT_EQ(sub.train_flag, c.train_flag);
  }
}

TEST_F(BitstreamTest, MpmlqFrameLayout) {
  rate = rate_63;
  FrameParams params{};
  params.lsp_index = 0x123456;
  params.olp_lag[0] = 40;
  params.olp_lag[1] = 141;
  // Each code is split into a high part and a low part of 16 bits in even subframes or 14 in odd
  // ones. The last two entries are the largest valid codes, 593774 and 142505.
  const int positions[4] = {9 * 65536 + 1234, 8 * 16384 + 5678, 9 * 65536 + 3950, 8 * 16384 + 11433};
  for (int s = 0; s < 4; ++s) {
    SubframeParams& sub = params.sub[s];
    // Only subframes 1 and 3 have a lag offset in the frame; the even ones take the fixed value 1.
    sub.lag_offset = s % 2 == 0 ? 1 : s;
    sub.gain_index = 10 + s;
    sub.fcb_gain_index = 20 + s;
    sub.train_flag = s == 0 ? 1 : 0;
    sub.grid = s == 1 || s == 2 ? 1 : 0;
    sub.pulse_signs = 0x15 + s;
    sub.pulse_positions = positions[s];
  }
  uint8_t bytes[coded_frame_bytes];
  pack_frame(params, bytes, frame_active, rate);

  EXPECT_EQ(field(bytes, 0, 2), rate_bits_63);
  EXPECT_EQ(field(bytes, 2, 24), 0x123456);
  EXPECT_EQ(field(bytes, 26, 7), 40 - 18);
  EXPECT_EQ(field(bytes, 33, 2), 1);
  EXPECT_EQ(field(bytes, 35, 7), 141 - 18);
  EXPECT_EQ(field(bytes, 42, 2), 3);
  EXPECT_EQ(field(bytes, 44, 12), 2048 + 10 * 24 + 20);
  EXPECT_EQ(field(bytes, 56, 12), 11 * 24 + 21);
  EXPECT_EQ(field(bytes, 68, 12), 12 * 24 + 22);
  EXPECT_EQ(field(bytes, 80, 12), 13 * 24 + 23);
  EXPECT_EQ(field(bytes, 92, 4), 0b0110);
  EXPECT_EQ(field(bytes, reserved_bit, 1), 0);
  // The four high parts share 13 bits as one mixed-radix number: 9 * 810 + 8 * 90 + 9 * 9 + 8 =
  // 8099, also the largest value valid codes can give.
  EXPECT_EQ(field(bytes, 97, 13), 8099);
  EXPECT_EQ(field(bytes, 110, 16), 1234);
  EXPECT_EQ(field(bytes, 126, 14), 5678);
  EXPECT_EQ(field(bytes, 140, 16), 3950);
  EXPECT_EQ(field(bytes, 156, 14), 11433);
  EXPECT_EQ(field(bytes, 170, 6), 0x15);
  EXPECT_EQ(field(bytes, 176, 5), 0x16);
  EXPECT_EQ(field(bytes, 181, 6), 0x17);
  EXPECT_EQ(field(bytes, 187, 5), 0x18);

  FrameType ftype;
  const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
  ASSERT_EQ(out.erased, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(out.sub[s].pulse_positions, positions[s]) << s;

  // The reserved bit is ignored.
  set_field(bytes, reserved_bit, 1, 1);
  const FrameParams with_reserved = unpack_frame(bytes, ftype, rate, 0);
  EXPECT_EQ(std::memcmp(&with_reserved, &out, sizeof out), 0);

  // A high part beyond 8099 is not wrapped: subframe 0's quotient is 8191 div 810 = 10.
  set_field(bytes, 97, 13, 8191);
  const FrameParams crafted = unpack_frame(bytes, ftype, rate, 0);
  EXPECT_EQ(crafted.sub[0].pulse_positions, 10 * 65536 + 1234);
  EXPECT_EQ(crafted.sub[1].pulse_positions, 1 * 16384 + 5678);
  EXPECT_EQ(crafted.sub[2].pulse_positions, 0 * 65536 + 3950);
  EXPECT_EQ(crafted.sub[3].pulse_positions, 1 * 16384 + 11433);
}

TEST_F(BitstreamTest, AcelpFrameLayout) {
  rate = rate_53;
  FrameParams params{};
  params.lsp_index = 0xfedcba;
  params.olp_lag[0] = 18;
  params.olp_lag[1] = 57;
  for (int s = 0; s < 4; ++s) {
    SubframeParams& sub = params.sub[s];
    sub.lag_offset = s % 2 == 0 ? 1 : 2;
    sub.gain_index = 160 + s;
    sub.fcb_gain_index = s;
    sub.train_flag = 1;  // not carried at this rate
    sub.grid = s % 2;
    sub.pulse_signs = 9 + s;
    sub.pulse_positions = 0xa5a + s;
  }
  uint8_t bytes[coded_frame_bytes];
  // The fill shows that the packer clears the buffer past the 20 bytes this rate uses: the last
  // sign field ends at bit 160.
  std::memset(bytes, 0xff, sizeof bytes);
  pack_frame(params, bytes, frame_active, rate);

  EXPECT_EQ(field(bytes, 0, 2), rate_bits_53);
  EXPECT_EQ(field(bytes, 2, 24), 0xfedcba);
  EXPECT_EQ(field(bytes, 26, 7), 0);
  EXPECT_EQ(field(bytes, 33, 2), 2);
  EXPECT_EQ(field(bytes, 35, 7), 57 - 18);
  EXPECT_EQ(field(bytes, 42, 2), 2);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(field(bytes, 44 + 12 * s, 12), (160 + s) * 24 + s) << s;
    EXPECT_EQ(field(bytes, 92 + s, 1), s % 2) << s;
    EXPECT_EQ(field(bytes, 96 + 12 * s, 12), 0xa5a + s) << s;
    EXPECT_EQ(field(bytes, 144 + 4 * s, 4), 9 + s) << s;
  }
  for (int i = 20; i < coded_frame_bytes; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// A random record that the unpacker accepts at the given rate.
FrameParams random_valid_params(std::mt19937& rng, int rate) {
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  FrameParams params{};
  params.lsp_index = uniform(0, (1 << 24) - 1);
  params.olp_lag[0] = uniform(18, 141);
  params.olp_lag[1] = uniform(18, 141);
  for (int s = 0; s < 4; ++s) {
    SubframeParams& sub = params.sub[s];
    // Must match the unpacker's own rule, including the choice of lag by half frame, or
    // valid-looking records would come back erased or with a different train flag.
    const bool short_book = rate == rate_63 && params.olp_lag[s / 2] < 58;
    // Even subframes need exactly 1 here, since the value isn't transmitted and the round trip
    // compares whole records.
    sub.lag_offset = s % 2 == 0 ? 1 : uniform(0, 3);
    sub.gain_index = uniform(0, short_book ? 84 : 169);
    sub.fcb_gain_index = uniform(0, 23);
    sub.grid = uniform(0, 1);
    sub.train_flag = short_book ? uniform(0, 1) : 0;
    if (rate == rate_63) {
      sub.pulse_signs = uniform(0, s % 2 == 0 ? 63 : 31);
      // There are 593775 ways to place 6 pulses on 30 positions and 142506 ways to place 5; codes
      // run from 0 to one less.
      sub.pulse_positions = uniform(0, (s % 2 == 0 ? 593775 : 142506) - 1);
    } else {
      sub.pulse_signs = uniform(0, 15);
      sub.pulse_positions = uniform(0, 4095);
    }
  }
  return params;
}

TEST_F(BitstreamTest, ValidRecordsSurviveARoundTripAtBothRates) {
  std::mt19937 rng(20240501);
  for (const int coded_rate : {rate_63, rate_53}) {
    for (int trial = 0; trial < 50; ++trial) {
      const FrameParams in = random_valid_params(rng, coded_rate);
      uint8_t bytes[coded_frame_bytes];
      pack_frame(in, bytes, frame_active, coded_rate);
      // Starts from the other rate, so that the frame itself has to set it. This works because the
      // two rate constants are 0 and 1.
      rate = 1 - coded_rate;
      FrameType ftype = frame_sid;
      const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
      SCOPED_TRACE(testing::Message() << "rate " << coded_rate << " trial " << trial);
      EXPECT_EQ(rate, coded_rate);
      EXPECT_EQ(ftype, frame_active);
      EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    }
  }
}

TEST_F(BitstreamTest, ActiveFramesSetTheRateOthersLeaveIt) {
  uint8_t frame63[coded_frame_bytes];
  uint8_t frame53[coded_frame_bytes];
  uint8_t erased53[coded_frame_bytes];
  active_frame(frame63, rate_bits_63, 30, 30);
  active_frame(frame53, rate_bits_53, 30, 30);
  active_frame(erased53, rate_bits_53, 30, 30);
  set_field(erased53, lag_code_bit[0], 7, 124);
  uint8_t sid[coded_frame_bytes] = {rate_bits_sid};
  uint8_t untransmitted[coded_frame_bytes] = {rate_bits_untransmitted};

  // The order matters, as each step starts from the rate the one before it left. The erased 5.3
  // frame still switches the rate, while the lost 6.3 frame after it doesn't, although both yield
  // an erased record.
  const struct {
    const uint8_t* bytes;
    int16_t lost;
    int rate_after;
  } steps[] = {
      {frame53, 0, rate_53}, {frame53, 0, rate_53}, {frame63, 0, rate_63}, {erased53, 0, rate_53},
      {frame63, 1, rate_53}, {sid, 0, rate_53},     {frame63, 0, rate_63}, {untransmitted, 0, rate_63},
  };
  rate = rate_63;
  int step = 0;
  for (const auto& s : steps) {
    FrameType ftype;
    unpack_frame(s.bytes, ftype, rate, s.lost);
    EXPECT_EQ(rate, s.rate_after) << "step " << step++;
  }
}

TEST_F(BitstreamTest, LostFrameReadsNothing) {
  uint8_t bytes[coded_frame_bytes];
  std::memset(bytes, 0x5a, sizeof bytes);
  // Differs from the current rate, so reading even this byte would show up as a changed rate. The
  // type of 7 below likewise has to come back untouched.
  bytes[0] = rate_bits_53;
  rate = rate_63;
  FrameType ftype = 7;
  const FrameParams out = unpack_frame(bytes, ftype, rate, 1);
  EXPECT_EQ(ftype, 7);
  EXPECT_EQ(rate, rate_63);
  FrameParams expected{};
  expected.erased = 1;
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
}

TEST_F(BitstreamTest, AnyBytesUnpackToCheckedFields) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  const FrameType type_by_rate_bits[4] = {frame_active, frame_active, frame_sid, frame_untransmitted};
  for (int trial = 0; trial < 2000; ++trial) {
    uint8_t bytes[coded_frame_bytes];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
    FrameType ftype = -1;
    const FrameParams out = unpack_frame(bytes, ftype, rate, 0);
    ASSERT_EQ(ftype, type_by_rate_bits[bytes[0] & 3]);
    // An erased frame's fields are not bound by the limits, and the other types carry no lags.
    // Pulse positions are left out of the checks because the unpacker accepts codes beyond the
    // valid range.
    if (ftype != frame_active || out.erased != 0) continue;
    for (int s = 0; s < 4; ++s) {
      const int lag = out.olp_lag[s / 2];
      ASSERT_GE(lag, 18);
      ASSERT_LE(lag, 141);
      ASSERT_LT(out.sub[s].gain_index, rate == rate_63 && lag < 58 ? 85 : 170);
      ASSERT_LT(out.sub[s].fcb_gain_index, 24);
      ASSERT_GE(out.sub[s].lag_offset, 0);
      ASSERT_LE(out.sub[s].lag_offset, 3);
    }
  }
}

}  // namespace
}  // namespace g7231
