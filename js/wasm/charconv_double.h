// Emscripten 3.1.6's libc++ (13) has std::from_chars and std::to_chars for
// integers only; the table reader and its messages use them for doubles too.
// libc++ has to_chars for doubles from 14 on, from_chars from 17 on. The reader
// calls from_chars for decimal tokens it has checked already, which strtod
// (correctly rounded; the C locale is the only one here) reads to the same
// double; out of range, as from_chars says it, is an infinite result or zero
// from a token that is not zero. to_chars writes the shortest text that reads
// back as the value, as the standard one does (for messages only).
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace std {

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 17000
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod(text.c_str(), &end);
  const char* stop = first + (end - text.c_str());
  if (stop == first) return {first, errc::invalid_argument};
  if (isinf(parsed) || (parsed == 0.0 && errno == ERANGE)) return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc{}};
}
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
inline to_chars_result to_chars(char* first, char* last, double value) {
  char text[32];
  int length = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    length = snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  if (length > last - first) return {last, errc::value_too_large};
  for (int i = 0; i < length; ++i) first[i] = text[i];
  return {first + length, errc{}};
}
#endif

}  // namespace std
