// Dimensions and numeric limits shared by every stage of the codec.
#pragma once

#include <cstdint>

namespace g7231 {

inline constexpr int frame_length = 240;    // samples per frame (30 ms at 8 kHz)
inline constexpr int subframe_length = 60;  // samples per subframe
inline constexpr int subframe_count = 4;
inline constexpr int lpc_order = 10;
inline constexpr int history_length = 145;  // excitation, weighted speech and ringing histories
inline constexpr int frame_buffer_length = history_length + frame_length;  // 385
// The end of a frame buffer that the concealment lag search reads: the last 120 samples
// and the 145 before them.
inline constexpr int concealment_span = 265;
inline constexpr int lpc_history_length = 120;  // high-passed samples kept for the LPC analysis
inline constexpr int lookahead_length = 60;
inline constexpr int min_pitch_lag = 18;
inline constexpr int max_pitch_lag = 142;     // largest open-loop lag the encoder finds
inline constexpr int max_lag_code = 123;      // 7-bit lag code carries lags 18..141
inline constexpr int coded_frame_bytes = 24;  // longest coded frame
inline constexpr int fcb_gain_levels = 24;
// A pitch gain codebook row: the taps g0..g4 (g0 at the longest delay), then
// -gi^2 for i = 0..4, then -gi*gj for the tap pairs (i, j) in pitch_tap_pairs.
inline constexpr int pitch_taps = 5;
inline constexpr int pitch_row_squares = pitch_taps;       // first -gi^2 entry
inline constexpr int pitch_row_products = 2 * pitch_taps;  // first -gi*gj entry
inline constexpr int pitch_tap_pair_count = 10;
inline constexpr int pitch_tap_pairs[pitch_tap_pair_count][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3},
                                                                 {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};
inline constexpr int pitch_gain_row_length = pitch_row_products + pitch_tap_pair_count;  // 20
inline constexpr int pitch_cb85_rows = 85;
inline constexpr int pitch_cb170_rows = 170;
inline constexpr int pitch_cb85_lag_limit = 58;  // base lags below this use the 85-row book at 6.3 kbit/s

// A divisor or energy at or below this value is treated as zero (2^-126).
inline constexpr double min_divisor = 1.1754943508222875e-38;

}  // namespace g7231
