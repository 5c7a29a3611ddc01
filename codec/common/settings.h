// Process-wide settings: set by the command line, read by the codec stages.
#pragma once

#include <cstdint>

namespace g7231 {

inline constexpr int run_mode_idle = 0;
inline constexpr int run_mode_encode = 1;
inline constexpr int run_mode_decode = 2;

inline constexpr int rate_63 = 0;  // 6.3 kbit/s, MP-MLQ
inline constexpr int rate_53 = 1;  // 5.3 kbit/s, ACELP

inline constexpr int acelp_budget_per_frame = 120;

extern int run_mode;              // 0 idle, 1 encode, 2 decode
extern int coder_rate;            // rate_63 or rate_53; the decoder follows every active frame
extern int16_t vad_enabled;       // silence compression in the encoder
extern int acelp_budget;          // iteration budget of the ACELP search
extern int16_t highpass_enabled;  // encoder input high-pass filter, always on
extern int16_t postfilter_enabled;// decoder postfilters, always on

// Puts every setting back to its value at program start.
void reset_settings();

// Sets acelp_budget to its per-frame value; called before every 5.3 kbit/s frame.
void reset_acelp_budget();

}  // namespace g7231
