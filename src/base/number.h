// Number text: the one printer for numbers written into text formats
// (fixed notation at a count of decimals, fmt_number; the shortest text that
// reads back as the same float, shortest_number) and the one reader of
// decimal numbers (parse_number_text, with read_plain_decimal as its common
// case), shared by every reader and writer of the system. (JSON's float form
// is another: json::append_float writes 1.0 and 1e+23 where shortest_number
// writes 1 and 99999999999999991611392.)
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/limits.h"

namespace lirk {

// Fails with a message naming the limit when `decimals` exceeds
// limits::kMaxDecimals (callers refuse larger counts with it before they
// reach fmt_number).
// `what` names the count in the message (for example "decimals").
Result<void> check_decimals(std::uint64_t decimals, std::string_view what = "decimals");

// Fixed-notation text of `value` rounded at `decimals` places, trailing zeros
// trimmed, "-0" written 0, NaN as NaN and infinities as inf / -inf; with
// `minify` a leading zero before the point is dropped. Never fails; counts
// above limits::kMaxDecimals are treated as limits::kMaxDecimals.
std::string fmt_number(double value, std::uint64_t decimals, bool minify);

// Appends the text of fmt_number to `out`.
void append_number(std::string& out, double value, std::uint64_t decimals, bool minify);

// The values of `minify` for calls that pass one as it is: 0.5 and -0.5 as
// they are, or as .5 and -.5.
inline constexpr bool kKeepLeadingZero = false;
inline constexpr bool kDropLeadingZero = true;

// The shortest fixed-notation text that reads back as the same 64-bit
// float: no point for whole values, and every digit of the whole part of a
// large one (NaN and inf / -inf for the non-finite values, as fmt_number
// writes them).
std::string shortest_number(double value);
void append_shortest_number(std::string& out, double value);

// The longest text fmt_number writes at `decimals` places.
constexpr std::size_t max_number_length(std::uint64_t decimals) {
  return 330 + static_cast<std::size_t>(decimals > limits::kMaxExactFractionDigits ? limits::kMaxExactFractionDigits
                                                                                   : decimals);
}

namespace detail {
// The whole printer, for every value and count.
char* write_number_exact(char* out, double value, std::uint64_t decimals, bool minify);
// n / 10^places for n not 0, |n| <= 2^52 and places below 16, trailing zeros
// of the fraction trimmed.
char* write_scaled(char* out, std::int64_t n, std::uint64_t places, bool minify);

// The powers of ten 10^0 to 10^19: all that a 64-bit integer holds. Every
// one is exact as a 64-bit float too (up to 10^22 they are), so kPow10 holds
// the same values as floats.
inline constexpr std::array<std::uint64_t, 20> kPow10Int = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t p = 1;
  for (std::uint64_t& v : t) {
    v = p;
    p *= 10;
  }
  return t;
}();
inline constexpr std::array<double, 20> kPow10 = [] {
  std::array<double, 20> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(kPow10Int[i]);
  return t;
}();
// The zero threshold: a value below 1 / 10^(n + 1) prints as zero at n
// decimals. Its first entries, divided at compile time; zero_below in
// number.cpp gives it for every count.
inline constexpr std::array<double, 19> kZeroBelow = [] {
  std::array<double, 19> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = 1.0 / kPow10[i + 1];
  return t;
}();

// The one rounding rule of number text: `scaled` (a value times a power of
// ten) rounded to a whole n with halves away from zero, while |scaled| is
// below 2^52, where the fraction of a float is exact; false beyond, where a
// float is whole already.
inline bool round_scaled(double scaled, std::int64_t& n) {
  if (!(std::fabs(scaled) < 4503599627370496.0)) return false;
  n = static_cast<std::int64_t>(scaled);
  const double frac = scaled - static_cast<double>(n);
  if (frac >= 0.5) ++n;
  else if (frac <= -0.5) --n;
  return true;
}

// The same rule on any float, as a float: std::round's result (the sign of
// a zero kept, NaN and infinities as they are) without the library call.
inline double round_half_away(double scaled) {
  std::int64_t n;
  return round_scaled(scaled, n) ? std::copysign(static_cast<double>(n), scaled) : scaled;
}

// The digit pairs 00 to 99.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The unsigned part of a number n / 10^places as it is written: m = |n| with
// the fraction's trailing zeros gone, the places left and the digits of m.
struct ScaledDigits {
  std::uint64_t m;
  std::uint32_t places;
  std::uint32_t digits;
};

// ScaledDigits of m / 10^places (m > 0, places below 16).
inline ScaledDigits scaled_digits(std::uint64_t m, std::uint32_t places) {
  // Trailing zeros go while places are left: a single one first (most
  // numbers have none), then pairs, then a last single one. m is a multiple
  // of 2^s d (d odd) exactly when rotating m times the inverse of d modulo
  // 2^64 right by s gives at most (2^64 - 1) / (2^s d), and that value is
  // then the quotient: test and division in one product.
  constexpr std::uint64_t kInverse25 = 0x8f5c28f5c28f5c29ull, kInverse5 = 0xcccccccccccccccdull;
  constexpr std::uint64_t kMax100 = ~std::uint64_t{0} / 100, kMax10 = ~std::uint64_t{0} / 10;
  auto strip_one = [&] {
    const std::uint64_t q = std::rotr(m * kInverse5, 1);
    if (q > kMax10) return false;
    m = q;
    --places;
    return true;
  };
  if (places > 0 && strip_one()) {
    while (places >= 2) {
      const std::uint64_t q = std::rotr(m * kInverse25, 2);
      if (q > kMax100) break;
      m = q;
      places -= 2;
    }
    if (places > 0) strip_one();
  }
  // The count of digits of m: floor(log10(2^bits)) or one more.
  const int bits = 64 - __builtin_clzll(m);
  const auto t = static_cast<std::uint32_t>((bits * 1233) >> 12);
  return {m, places, t + (m >= kPow10Int[t] ? 1u : 0u)};
}

// Writes the digits of m (m > 0) backwards so that they end at `end`, two at
// a time; returns where they begin.
inline char* put_digits_backwards(char* end, std::uint64_t m) {
  while (m >= 100) {
    const std::uint64_t r = m % 100;
    m /= 100;
    end -= 2;
    __builtin_memcpy(end, kDigitPairs + 2 * r, 2);
  }
  if (m >= 10) {
    end -= 2;
    __builtin_memcpy(end, kDigitPairs + 2 * m, 2);
  } else {
    *--end = static_cast<char>('0' + m);
  }
  return end;
}

// Writes d (no sign) and returns the end: 0.000ddd (.000ddd minified) when
// it has no whole part. Writes up to 16 bytes beyond the end. Every digit is
// stored once at its final place (reading freshly stored bytes back in wider
// blocks would stall on store forwarding).
inline char* write_digits(char* out, ScaledDigits d, bool minify) {
  std::uint64_t m = d.m;
  if (d.digits <= d.places) {
    if (!minify) *out++ = '0';
    *out++ = '.';
    __builtin_memset(out, '0', 16);
    char* const end = out + d.places;
    put_digits_backwards(end, m);
    return end;
  }
  char* const end = out + d.digits + (d.places > 0 ? 1 : 0);
  char* w = end;
  for (std::uint32_t f = d.places; f >= 2; f -= 2) {
    const std::uint64_t r = m % 100;
    m /= 100;
    w -= 2;
    __builtin_memcpy(w, kDigitPairs + 2 * r, 2);
  }
  if (d.places % 2 == 1) {
    *--w = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (d.places > 0) *--w = '.';
  put_digits_backwards(w, m);
  return end;
}
}  // namespace detail

// The whole n such that `value` prints as n / 10^decimals, for counts below
// 16 where |value| * 10^decimals stays below 2^52; none for other values and
// counts (those take the exact printer).
inline std::optional<std::int64_t> printed_units(double value, std::uint64_t decimals) {
  if (decimals >= 16) return std::nullopt;
  if (std::fabs(value) < detail::kZeroBelow[decimals]) return 0;
  std::int64_t n;
  if (!detail::round_scaled(value * detail::kPow10[decimals], n)) return std::nullopt;
  return n;
}

// Writes the text of fmt_number at `out`, which has room for
// max_number_length(decimals) bytes, and returns the end of the text.
// Inline for the common case, where printed_units has the value: the
// rounded value is then n / 10^decimals, and (the power of ten being exact)
// the exact digits of the nearest float to it, at that count, are those of
// n. Everything else (NaN, infinities, larger values and counts) takes the
// exact printer.
inline char* write_number(char* out, double value, std::uint64_t decimals, bool minify) {
  if (const std::optional<std::int64_t> n = printed_units(value, decimals)) {
    if (*n == 0) {
      *out = '0';
      return out + 1;
    }
    return detail::write_scaled(out, *n, decimals, minify);
  }
  return detail::write_number_exact(out, value, decimals, minify);
}

// round(value * 10^decimals) / 10^decimals with halves away from zero.
double round_to_decimals(double value, std::uint64_t decimals);

// ---- Reading ----------------------------------------------------------------

namespace detail {
// Reads the run of digits from q (up to `end`) onto `mantissa`, which takes
// ten times itself plus each digit, and returns the end of the run. Where
// the text has 16 bytes left they are read without a test for its end, and
// a run stops at 16 digits: more than a plain decimal can have.
inline const char* read_digits(const char* q, const char* end, std::uint64_t& mantissa) {
  if (end - q >= 16) {
    int k = 0;
#pragma GCC unroll 16
    for (; k < 16; ++k) {
      const unsigned d = static_cast<unsigned char>(q[k]) - unsigned{'0'};
      if (d >= 10) break;
      mantissa = mantissa * 10 + d;
    }
    return q + k;
  }
  for (unsigned d; q < end && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q)
    mantissa = mantissa * 10 + d;
  return q;
}
}  // namespace detail

// The one plain decimal reader: at `p` (before `end`, not at it), an
// optional sign and then digits with an optional point and fraction, or a
// point and digits, 1 to 15 digits in all. Such a number is an exact integer
// divided once by an exact power of ten, which gives the nearest float: its
// value goes to `value` and the end of its text is returned. Anything else
// (no digit, more than 15) returns nullptr, and the caller reads the text by
// the whole grammar instead. What follows the number is not looked at: an
// exponent there is the caller's to find.
inline const char* read_plain_decimal(const char* p, const char* end, double& value) {
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // The digits are counted from where they start and end, not one by one
  // (past 19 digits the mantissa wraps, but such a number is refused).
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  p = detail::read_digits(p, end, mantissa);
  std::size_t digits = static_cast<std::size_t>(p - whole), frac = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    p = detail::read_digits(p, end, mantissa);
    frac = static_cast<std::size_t>(p - fraction);
    digits += frac;
  }
  if (digits == 0 || digits > 15) return nullptr;
  // At most 15 digits: the mantissa converts as a signed number, which
  // takes one instruction where an unsigned one takes a test and a branch.
  const double x = static_cast<double>(static_cast<std::int64_t>(mantissa)) / detail::kPow10[frac];
  value = negative ? -x : x;
  return p;
}

// Reads a whole text by the one number grammar: optional sign, digits with an
// optional point and fraction (or a point and digits), optional exponent, or
// inf / infinity / nan in any case. Nothing else, white space included.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace lirk
