#include "rtp/command_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace g7231rtp {

bool parse_integer(const char* text, int64_t low, int64_t high, const char* name, int64_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || n < low || n > high) {
    std::fprintf(stderr, "g7231rtp: %s takes an integer from %lld to %lld, not '%s'\n", name,
                 static_cast<long long>(low), static_cast<long long>(high), text);
    return false;
  }
  *value = n;
  return true;
}

bool parse_integer(const char* text, int low, int high, const char* name, int* value) {
  int64_t n = 0;
  if (!parse_integer(text, int64_t{low}, int64_t{high}, name, &n)) return false;
  *value = static_cast<int>(n);
  return true;
}

bool parse_number(const char* text, double low, double high, const char* name, double* value) {
  char* end = nullptr;
  errno = 0;
  const double n = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(n) || n < low || n > high) {
    std::fprintf(stderr, "g7231rtp: %s takes a number from %g to %g, not '%s'\n", name, low, high, text);
    return false;
  }
  *value = n;
  return true;
}

}  // namespace g7231rtp
