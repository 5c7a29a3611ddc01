// The two coding rates and the search budget of the 5.3 kbit/s fixed codebook.
#pragma once

namespace g7231 {

inline constexpr int rate_63 = 0;  // 6.3 kbit/s, MP-MLQ
inline constexpr int rate_53 = 1;  // 5.3 kbit/s, ACELP

// ACELP search budget: a frame starts with this many iterations, every subframe's
// search adds as many again and leaves what it did not spend to the next one.
inline constexpr int acelp_budget_per_frame = 120;

}  // namespace g7231
