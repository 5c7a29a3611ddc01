// Exact decimal text of rational values, as the table generator writes grid
// values and the checks of table files compare with them. The arithmetic is
// on 128-bit integers built from two 64-bit halves, so it is the same on every
// target, 32-bit ones included.
#pragma once

#include <cstdint>
#include <string>

namespace g7231 {

// A signed 128-bit integer in two's complement. Sums, differences and products
// wrap modulo 2^128; no value made by the table code comes near that.
class ExactInteger {
 public:
  constexpr ExactInteger(long long value = 0)  // NOLINT: converts like a built-in integer
      : high_(value < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(value)) {}

  // The value, which must lie in the range of long long.
  explicit constexpr operator long long() const { return static_cast<long long>(low_); }

  constexpr bool negative() const { return (high_ >> 63) != 0; }

  friend constexpr ExactInteger operator+(ExactInteger a, ExactInteger b) {
    const std::uint64_t low = a.low_ + b.low_;
    return ExactInteger(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr ExactInteger operator-(ExactInteger a) { return ExactInteger(~a.high_, ~a.low_) + 1; }
  friend constexpr ExactInteger operator-(ExactInteger a, ExactInteger b) { return a + -b; }
  friend ExactInteger operator*(ExactInteger a, ExactInteger b);
  // Quotient truncated towards zero and remainder of the dividend's sign;
  // the divisor must not be zero.
  friend ExactInteger operator/(ExactInteger a, ExactInteger b);
  friend ExactInteger operator%(ExactInteger a, ExactInteger b);

  ExactInteger& operator+=(ExactInteger b) { return *this = *this + b; }
  ExactInteger& operator*=(ExactInteger b) { return *this = *this * b; }
  ExactInteger& operator++() { return *this += 1; }

  friend constexpr bool operator==(ExactInteger a, ExactInteger b) = default;
  friend constexpr bool operator<(ExactInteger a, ExactInteger b) {
    if (a.high_ != b.high_) return static_cast<std::int64_t>(a.high_) < static_cast<std::int64_t>(b.high_);
    return a.low_ < b.low_;
  }
  friend constexpr bool operator>(ExactInteger a, ExactInteger b) { return b < a; }
  friend constexpr bool operator<=(ExactInteger a, ExactInteger b) { return !(b < a); }
  friend constexpr bool operator>=(ExactInteger a, ExactInteger b) { return !(a < b); }

 private:
  constexpr ExactInteger(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}
  friend void divide(ExactInteger a, ExactInteger b, ExactInteger& quotient, ExactInteger& remainder);

  std::uint64_t high_;
  std::uint64_t low_;
};

// The decimal digits of value, with a leading '-' when negative.
std::string integer_text(ExactInteger value);

// base^exponent for exponent >= 0.
ExactInteger power(ExactInteger base, int exponent);

// num/den * 10^places rounded to the nearest integer, exact halves away from
// zero; den must be positive.
ExactInteger round_scaled(ExactInteger num, ExactInteger den, int places);

// The decimal text of scaled * 10^-places, trailing zeros dropped, at least one decimal kept.
std::string scaled_text(ExactInteger scaled, int places);

// num/den written to `places` decimals.
std::string fixed_text(ExactInteger num, ExactInteger den, int places);

// num/den written to `digits` significant digits; empty when |num/den| is
// 10^digits or more, which that many digits cannot write without an exponent.
std::string significant_text(ExactInteger num, ExactInteger den, int digits);

}  // namespace g7231
