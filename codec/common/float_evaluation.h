// The coded bits depend on every double operation being rounded to double as it
// is made. A target that keeps intermediates in wider registers (x87 arithmetic
// on 32-bit x86 without SSE2) rounds differently and codes other bits, so such a
// build is refused here rather than left to differ in silence. Every codec
// object is compiled with the same flags, so basic_ops.cpp checks for all.
#pragma once

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error \
    "g7231 needs FLT_EVAL_METHOD 0 (each double operation rounded to double); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif
