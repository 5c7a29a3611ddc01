// Debug checks of the codec's invariants: lags and indices in range, gains and filter
// memories finite, frame kinds valid. On in the sanitizer and fuzz builds (the
// G7231_ASSERTIONS option), where a failed check reports the condition and its place
// and aborts; compiled out of every other build, where the condition is not even
// evaluated, so outputs and speed are those of the code without the checks.
#pragma once

#include <cmath>

#if G7231_ASSERTIONS

#include <cstdio>
#include <cstdlib>

namespace g7231 {

// condition, file, line: in, the failed check. Prints them to the standard error stream
// and aborts.
[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: codec check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace g7231

#define G7231_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::g7231::assertion_failed(#condition, __FILE__, __LINE__))

#else

#define G7231_ASSERT(condition) static_cast<void>(sizeof(condition))

#endif

namespace g7231 {

// values: in, n values. True when none is infinite or NaN; for use in G7231_ASSERT.
inline bool finite_values(const double* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace g7231
