/*
 * Translates between FrameParams and the bits of a coded frame. Two leading bits give the kind of
 * frame, and the kind fixes which fields follow. Packing and unpacking walk the fields in the same
 * order with the same widths, sharing a bit position that each put or get advances, so a change to
 * one side needs its mirror in the other. Packing trusts its values to be in range, while
 * unpacking marks the record erased at an impossible lag or gain code and stops there.
 */
#include "codec/common/bitstream.h"

#include <cstring>

#include "codec/common/rates.h"
#include "codec/common/table_set.h"

namespace g7231 {

namespace {

constexpr int bits_per_byte = 8;

// Field widths of the coded frames, in bits.
constexpr int rate_field_bits = 2;
constexpr int lsp_field_bits = lsp_index_bits;
constexpr int lag_field_bits = 7;
constexpr int lag_offset_field_bits = 2;
constexpr int gain_field_bits = 12;
constexpr int grid_field_bits = 1;
constexpr int reserved_field_bits = 1;
constexpr int position_high_field_bits = 13;
constexpr int acelp_position_field_bits = 12;
constexpr int acelp_sign_field_bits = 4;
constexpr int sid_gain_field_bits = 6;

// Frame lengths in bits, by rate_bits; the byte length rounds up.
constexpr int frame_bits_by_rate[4] = {192, 160, 32, 2};
constexpr int rate_bits_mask = 3;

// 6.3 kbit/s combined gain: the pulse-train flag sits above the 11 bits of the gain pair.
constexpr int train_flag_weight = 2048;

// 6.3 kbit/s position codes: low parts of 16 bits (subframes 0, 2) and 14 bits (1, 3);
// the quotients of all four are combined into one mixed-radix high part.
constexpr int position_low_bits[subframe_count] = {16, 14, 16, 14};
// Each range is 2 to the power of the low bits above it, so quotient and remainder split a
// position code without loss.
constexpr int position_low_range[subframe_count] = {65536, 16384, 65536, 16384};
// Each weight is the next one times the number of values the next quotient may take: 9 = 1 * 9, 90
// = 9 * 10, 810 = 90 * 9.
constexpr int position_high_weight[subframe_count] = {810, 90, 9, 1};
constexpr int short_quotient_radix = 9;  // quotients of subframes 1 and 3 lie in 0..8
constexpr int mpmlq_sign_bits[subframe_count] = {6, 5, 6, 5};

// Half frame (index into olp_lag) of each subframe.
constexpr int half_of(int subframe) { return subframe / 2; }

void put_common_active_fields(const FrameParams& params, int rate, uint8_t* bytes, int& at) {
  put_bits(bytes, at, params.lsp_index, lsp_field_bits);
  // Lags are sent relative to 18, so a lag of 60 travels as 42. put_bits keeps just the low 7
  // bits, so the lag must already be in range.
  put_bits(bytes, at, params.olp_lag[0] - min_pitch_lag, lag_field_bits);
  // Only subframes 1 and 3 send an offset; unpack_frame sets that of 0 and 2 to a constant.
  put_bits(bytes, at, params.sub[1].lag_offset, lag_offset_field_bits);
  put_bits(bytes, at, params.olp_lag[1] - min_pitch_lag, lag_field_bits);
  put_bits(bytes, at, params.sub[3].lag_offset, lag_offset_field_bits);
  for (const SubframeParams& sub : params.sub) {
    // Two indices share one number: gain_index 3 and fcb_gain_index 5 give 3 * 24 + 5 = 77, and a
    // set train flag makes it 2125. With 85 rows the pair ends at 2039, below the flag's weight;
    // with 170 rows it ends at 4079 and needs all 12 bits, so the flag must then be 0.
    int gain = sub.gain_index * fcb_gain_levels + sub.fcb_gain_index;
    if (rate == rate_63) gain += sub.train_flag * train_flag_weight;
    put_bits(bytes, at, gain, gain_field_bits);
  }
  for (const SubframeParams& sub : params.sub) put_bits(bytes, at, sub.grid, grid_field_bits);
}

void put_mpmlq_fields(const FrameParams& params, uint8_t* bytes, int& at) {
  put_bits(bytes, at, 0, reserved_field_bits);
  int high = 0;
  for (int s = 0; s < subframe_count; ++s) {
    // A code of 200000 in subframe 0 has quotient 3 and adds 2430; 40000 in subframe 1 has
    // quotient 2 and adds 180. With the other quotients 0, high is 2610, and the remainders 3392
    // and 7232 follow as low parts.
    high += position_high_weight[s] * (params.sub[s].pulse_positions / position_low_range[s]);
  }
  put_bits(bytes, at, high, position_high_field_bits);
  for (int s = 0; s < subframe_count; ++s) {
    put_bits(bytes, at, params.sub[s].pulse_positions % position_low_range[s], position_low_bits[s]);
  }
  for (int s = 0; s < subframe_count; ++s) {
    put_bits(bytes, at, params.sub[s].pulse_signs, mpmlq_sign_bits[s]);
  }
}

void put_acelp_fields(const FrameParams& params, uint8_t* bytes, int& at) {
  for (const SubframeParams& sub : params.sub) {
    put_bits(bytes, at, sub.pulse_positions, acelp_position_field_bits);
  }
  for (const SubframeParams& sub : params.sub) {
    put_bits(bytes, at, sub.pulse_signs, acelp_sign_field_bits);
  }
}

void get_mpmlq_fields(FrameParams& params, const uint8_t* bytes, int& at) {
  // Read only to move past the bit; its value is ignored.
  get_bits(bytes, at, reserved_field_bits);
  const int high = get_bits(bytes, at, position_high_field_bits);
  // Undoes the weights: 2610 gives 2610 / 810 = 3, then 29 % 9 = 2, then 0 and 0.
  const int quotient[subframe_count] = {
      high / position_high_weight[0],
      (high / position_high_weight[1]) % short_quotient_radix,
      (high % position_high_weight[1]) / position_high_weight[2],
      high % short_quotient_radix,
  };
  for (int s = 0; s < subframe_count; ++s) {
    const int low = get_bits(bytes, at, position_low_bits[s]);
    params.sub[s].pulse_positions = low + quotient[s] * position_low_range[s];
  }
  for (int s = 0; s < subframe_count; ++s) {
    params.sub[s].pulse_signs = get_bits(bytes, at, mpmlq_sign_bits[s]);
  }
}

void get_acelp_fields(FrameParams& params, const uint8_t* bytes, int& at) {
  for (SubframeParams& sub : params.sub) sub.pulse_positions = get_bits(bytes, at, acelp_position_field_bits);
  for (SubframeParams& sub : params.sub) sub.pulse_signs = get_bits(bytes, at, acelp_sign_field_bits);
}

// Reads a 7-bit lag code into lag; false when the code is beyond the largest carried lag.
bool get_lag(const uint8_t* bytes, int& at, int& lag) {
  const int code = get_bits(bytes, at, lag_field_bits);
  // Codes 124 to 127 fit the field but stand for no lag. The position has moved on by then, while
  // lag is left unwritten.
  if (code > max_lag_code) return false;
  lag = code + min_pitch_lag;
  return true;
}

}  // namespace

int coded_frame_length(uint8_t first_byte) {
  return (frame_bits_by_rate[first_byte & rate_bits_mask] + bits_per_byte - 1) / bits_per_byte;
}

void pack_frame(const FrameParams& params, uint8_t bytes[coded_frame_bytes], FrameType ftype, int rate) {
  int rate_bits = rate_bits_63;
  if (ftype == frame_untransmitted) {
    rate_bits = rate_bits_untransmitted;
  } else if (ftype == frame_sid) {
    rate_bits = rate_bits_sid;
  } else if (rate != rate_63) {
    rate_bits = rate_bits_53;
  }

  // put_bits only ORs bits in, so old contents would corrupt the fields. Clearing all 24 bytes
  // also leaves zeros behind the shorter frames.
  for (int i = 0; i < coded_frame_bytes; ++i) bytes[i] = 0;
  int at = 0;
  put_bits(bytes, at, rate_bits, rate_field_bits);
  if (rate_bits == rate_bits_sid) {
    put_bits(bytes, at, params.lsp_index, lsp_field_bits);
    // A SID frame has a single gain, carried in subframe 0's field in both directions.
    put_bits(bytes, at, params.sub[0].fcb_gain_index, sid_gain_field_bits);
  } else if (rate_bits != rate_bits_untransmitted) {
    put_common_active_fields(params, rate, bytes, at);
    if (rate_bits == rate_bits_63) {
      put_mpmlq_fields(params, bytes, at);
    } else {
      put_acelp_fields(params, bytes, at);
    }
  }
}

FrameParams unpack_frame(const uint8_t coded[coded_frame_bytes], FrameType& ftype, int& rate, int16_t lost) {
  FrameParams params{};
  params.erased = lost;
  // Nothing is read from coded, and ftype and rate keep the caller's values.
  if (lost != 0) return params;

  // get_bits loads four bytes at a time, so a field starting in byte 23 also touches bytes 24 to
  // 26; the padded copy makes them readable.
  uint8_t bytes[coded_frame_bytes + get_bits_padding] = {};
  std::memcpy(bytes, coded, coded_frame_bytes);
  int at = 0;

  const int rate_bits = get_bits(bytes, at, rate_field_bits);
  if (rate_bits == rate_bits_untransmitted) {
    params.lsp_index = 0;
    ftype = frame_untransmitted;
    return params;
  }
  params.lsp_index = get_bits(bytes, at, lsp_field_bits);
  if (rate_bits == rate_bits_sid) {
    params.sub[0].fcb_gain_index = get_bits(bytes, at, sid_gain_field_bits);
    ftype = frame_sid;
    return params;
  }
  ftype = frame_active;
  rate = rate_bits == rate_bits_63 ? rate_63 : rate_53;

  if (!get_lag(bytes, at, params.olp_lag[0])) {
    // ftype is already frame_active, so the caller must look at erased before using the fields,
    // the rest of which are still zero.
    params.erased = 1;
    return params;
  }
  params.sub[1].lag_offset = get_bits(bytes, at, lag_offset_field_bits);
  if (!get_lag(bytes, at, params.olp_lag[1])) {
    params.erased = 1;
    return params;
  }
  params.sub[3].lag_offset = get_bits(bytes, at, lag_offset_field_bits);
  // An offset of 1 means no shift, since the lag used is base_lag + lag_offset - 1.
  params.sub[0].lag_offset = 1;
  params.sub[2].lag_offset = 1;

  for (int s = 0; s < subframe_count; ++s) {
    SubframeParams& sub = params.sub[s];
    int gain = get_bits(bytes, at, gain_field_bits);
    sub.train_flag = 0;
    const int limit = pitch_gain_rows(params.olp_lag[half_of(s)], rate);
    // The flag exists only with the 85-row book, so the lag has to be known before the gain can be
    // split. There 2125 gives flag 1 and 77, hence row 3 and level 5.
    if (limit == pitch_cb85_rows) {
      sub.train_flag = gain / train_flag_weight;
      gain %= train_flag_weight;
    }
    sub.gain_index = gain / fcb_gain_levels;
    // Catches the codes left over in the field: 2040 to 2047 after the flag is removed, or 4080 to
    // 4095 with 170 rows. Without this the row index would run past the codebook.
    if (sub.gain_index >= limit) {
      params.erased = 1;
      return params;
    }
    sub.fcb_gain_index = gain % fcb_gain_levels;
  }
  for (SubframeParams& sub : params.sub) sub.grid = get_bits(bytes, at, grid_field_bits);

  if (rate_bits == rate_bits_63) {
    get_mpmlq_fields(params, bytes, at);
  } else {
    get_acelp_fields(params, bytes, at);
  }
  return params;
}

}  // namespace g7231
