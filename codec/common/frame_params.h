// The parameters of one coded frame, as exchanged between all stages.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231 {

using FrameType = int16_t;
inline constexpr FrameType frame_untransmitted = 0;
inline constexpr FrameType frame_active = 1;
inline constexpr FrameType frame_sid = 2;

// First two bits of a coded frame.
inline constexpr int rate_bits_63 = 0;
inline constexpr int rate_bits_53 = 1;
inline constexpr int rate_bits_sid = 2;
inline constexpr int rate_bits_untransmitted = 3;

struct SubframeParams {
  int lag_offset;      // 0..3; subframe lag = base lag + lag_offset - 1
  int gain_index;      // row of the pitch gain codebook
  int fcb_gain_index;  // 0..23 (in a SID frame, subframe 0 carries the SID gain 0..63)
  int grid;            // 0 even, 1 odd pulse positions
  int train_flag;      // 6.3 kbit/s pulse train at the base lag
  int pulse_signs;
  int pulse_positions;
};

struct FrameParams {
  int32_t erased;  // nonzero for a frame lost or with an invalid lag or gain code
  int lsp_index;   // 24 bits, one row per LSP band (lsp_index_row, table_set.h)
  int olp_lag[2];  // base lag of subframes 0-1 and 2-3
  SubframeParams sub[subframe_count];
};

}  // namespace g7231
