/*
 * Does 128-bit multiplication and division on two 64-bit halves and builds decimal text of
 * fractions from them, with no floating point on the way. The text functions stack up: fixed_text
 * and significant_text bring num/den to an integer count of 10^-places through round_scaled,
 * scaled_text places the decimal point, and integer_text extracts digits by repeated division by
 * 10. Signs are set aside before dividing or rounding and put back at the end.
 */
#include "codec/table_files/exact_decimal.h"

namespace g7231 {

namespace {

constexpr std::uint64_t half_mask = 0xffffffffu;

// The 128-bit product of two 64-bit halves, from four 32-bit products.
void wide_product(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t a0 = a & half_mask;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & half_mask;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  // Three terms below 2^32 cannot overflow 64 bits; the upper half of this sum is the carry into
  // high.
  const std::uint64_t middle = (p00 >> 32) + (p01 & half_mask) + (p10 & half_mask);
  low = (middle << 32) | (p00 & half_mask);
  high = a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

}  // namespace

ExactInteger operator*(ExactInteger a, ExactInteger b) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  wide_product(a.low_, b.low_, high, low);
  // Cross products reach the upper half only, and high times high would weigh 2^128, so it drops
  // out. Working modulo 2^128 also makes negative operands come out right without sign handling.
  return ExactInteger(high + a.high_ * b.low_ + a.low_ * b.high_, low);
}

void divide(ExactInteger a, ExactInteger b, ExactInteger& quotient, ExactInteger& remainder) {
  const bool a_negative = a.negative();
  const bool b_negative = b.negative();
  const ExactInteger n = a_negative ? -a : a;
  const ExactInteger d = b_negative ? -b : b;
  ExactInteger q(0, 0);
  ExactInteger r(0, 0);
  if (n.high_ == 0 && d.high_ == 0) {
    q.low_ = n.low_ / d.low_;
    r.low_ = n.low_ % d.low_;
  } else {
    // Long division, one bit of the quotient at a time.
    for (int bit = 127; bit >= 0; --bit) {
      // Shifts the remainder left and brings in the next bit of n, so r stays below d after each
      // conditional subtraction.
      r = ExactInteger((r.high_ << 1) | (r.low_ >> 63), r.low_ << 1);
      const std::uint64_t next = bit >= 64 ? n.high_ >> (bit - 64) : n.low_ >> bit;
      r.low_ |= next & 1;
      const bool fits = r.high_ != d.high_ ? r.high_ > d.high_ : r.low_ >= d.low_;
      if (fits) {
        r = r - d;
        if (bit >= 64)
          q.high_ |= std::uint64_t{1} << (bit - 64);
        else
          q.low_ |= std::uint64_t{1} << bit;
      }
    }
  }
  // Dividing -7 by 2 gives quotient -3 and remainder -1, so quotient * b + remainder is a again.
  quotient = a_negative != b_negative ? -q : q;
  remainder = a_negative ? -r : r;
}

ExactInteger operator/(ExactInteger a, ExactInteger b) {
  ExactInteger quotient;
  ExactInteger remainder;
  divide(a, b, quotient, remainder);
  return quotient;
}

ExactInteger operator%(ExactInteger a, ExactInteger b) {
  ExactInteger quotient;
  ExactInteger remainder;
  divide(a, b, quotient, remainder);
  return remainder;
}

std::string integer_text(ExactInteger value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  ExactInteger magnitude = negative ? -value : value;
  std::string digits;
  while (magnitude > 0) {
    digits.push_back(static_cast<char>('0' + static_cast<long long>(magnitude % 10)));
    magnitude = magnitude / 10;
  }
  if (negative) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

// An exponent of zero or below gives 1. significant_text relies on this: once its first loop has
// raised exponent, the second passes a negative argument and must stop at once.
ExactInteger power(ExactInteger base, int exponent) {
  ExactInteger result = 1;
  for (int i = 0; i < exponent; ++i) result *= base;
  return result;
}

ExactInteger round_scaled(ExactInteger num, ExactInteger den, int places) {
  const bool negative = num < 0;
  const ExactInteger scaled = (negative ? -num : num) * power(10, places);
  ExactInteger quotient = scaled / den;
  // Rounds the magnitude, so halves move away from zero for both signs: 1/8 at 2 places gives
  // 100/8, quotient 12, remainder 4, and 2 * 4 >= 8 makes it 13.
  if (2 * (scaled % den) >= den) ++quotient;
  return negative ? -quotient : quotient;
}

std::string scaled_text(ExactInteger scaled, int places) {
  const bool negative = scaled < 0;
  const ExactInteger magnitude = negative ? -scaled : scaled;
  const ExactInteger unit = power(10, places);
  const std::string digits = integer_text(magnitude % unit);
  const std::size_t width = static_cast<std::size_t>(places);
  // Restores the leading zeros integer_text does not write: 50 at 3 places becomes 050, then 05
  // after trimming, and the text is 0.05.
  std::string fraction(digits.size() < width ? width - digits.size() : 0, '0');
  fraction += digits;
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += integer_text(magnitude / unit);
  text += '.';
  text += fraction;
  return text;
}

std::string fixed_text(ExactInteger num, ExactInteger den, int places) {
  return scaled_text(round_scaled(num, den, places), places);
}

std::string significant_text(ExactInteger num, ExactInteger den, int digits) {
  if (num == 0) return "0.0";
  const ExactInteger magnitude = num < 0 ? -num : num;
  // exponent e with 10^e <= |num/den| < 10^(e+1)
  int exponent = 0;
  while (magnitude >= den * power(10, exponent + 1)) ++exponent;
  while (magnitude * power(10, -exponent) < den) --exponent;
  int places = digits - 1 - exponent;
  if (places < 0) return "";
  ExactInteger scaled = round_scaled(num, den, places);
  const ExactInteger limit = power(10, digits);
  // Rounding can carry into one digit too many: 99.99 at 3 digits gives 1000 at one place, so it
  // is rounded again from the original fraction at 0 places and written 100.0.
  if (scaled >= limit || -scaled >= limit) {
    --places;
    if (places < 0) return "";
    scaled = round_scaled(num, den, places);
  }
  return scaled_text(scaled, places);
}

}  // namespace g7231
