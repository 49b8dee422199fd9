// The number printer beyond its inline common case, and the number reader.
#include "base/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/limits.h"

namespace lirk {
namespace {

// 10^n as the nearest 64-bit float (infinity beyond the float range).
double pow10(std::uint64_t n) {
  if (n < detail::kPow10.size()) return detail::kPow10[n];
  if (n > 308) return HUGE_VAL;
  char text[8] = {'1', 'e'};
  auto [end, ec] = std::to_chars(text + 2, text + sizeof text, n);
  double v = 0;
  std::from_chars(text, end, v);
  (void)ec;
  return v;
}

// The zero threshold at any count: 1 / 10^(n + 1).
double zero_below(std::uint64_t n) {
  return n < detail::kZeroBelow.size() ? detail::kZeroBelow[n] : 1.0 / pow10(n + 1);
}

// Trims zeros after the point and a bare point, rewrites -0 and applies
// minify to the number text [begin, end); returns the new end.
char* finish_text(char* begin, char* end, bool minify) {
  if (std::string_view(begin, static_cast<std::size_t>(end - begin)).find('.') != std::string_view::npos) {
    while (end > begin && end[-1] == '0') --end;
    if (end > begin && end[-1] == '.') --end;
  }
  const std::string_view text(begin, static_cast<std::size_t>(end - begin));
  if (text == "-0") {
    begin[0] = '0';
    return begin + 1;
  }
  if (!minify) return end;
  char* zero = text.starts_with("0.") ? begin : text.starts_with("-0.") ? begin + 1 : nullptr;
  if (!zero) return end;
  std::memmove(zero, zero + 1, static_cast<std::size_t>(end - zero - 1));
  return end - 1;
}

}  // namespace

// Writes n / 10^places (n not 0, |n| <= 2^52, places < 16) with the zeros at
// the end of the fraction trimmed; returns the end.
char* detail::write_scaled(char* out, std::int64_t n, std::uint64_t places, bool minify) {
  if (n < 0) *out++ = '-';
  const std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  return write_digits(out, scaled_digits(m, static_cast<std::uint32_t>(places)), minify);
}

Result<void> check_decimals(std::uint64_t decimals, std::string_view what) {
  if (decimals > limits::kMaxDecimals) {
    return fail(
        cat(what, " must be at most ", std::to_string(limits::kMaxDecimals), ", got ", std::to_string(decimals)));
  }
  return {};
}

double round_to_decimals(double value, std::uint64_t decimals) {
  const double p = pow10(decimals);
  const double scaled = value * p;
  if (!std::isfinite(scaled)) return value;
  return detail::round_half_away(scaled) / p;
}

char* detail::write_number_exact(char* out, double value, std::uint64_t decimals, bool minify) {
  auto put = [&out](std::string_view text) {
    for (char c : text) *out++ = c;
    return out;
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value < 0 ? "-inf" : "inf");
  if (decimals > limits::kMaxDecimals) decimals = limits::kMaxDecimals;
  const double p = pow10(decimals);
  if (std::fabs(value) < zero_below(decimals)) value = 0.0;
  const double scaled = value * p;
  // The exact digits of the rounded float, correctly rounded at the last
  // place. Where value * 10^decimals overflows, the value itself is printed
  // at that count.
  if (std::isfinite(scaled)) value = round_half_away(scaled) / p;
  // Beyond the float's own last digit only zeros follow, so the exact text
  // needs no more places than that.
  const auto places = static_cast<int>(std::min(decimals, limits::kMaxExactFractionDigits));
  auto res = std::to_chars(out, out + max_number_length(decimals), value, std::chars_format::fixed, places);
  return finish_text(out, res.ptr, minify);
}

void append_number(std::string& out, double value, std::uint64_t decimals, bool minify) {
  if (decimals > limits::kMaxDecimals) decimals = limits::kMaxDecimals;
  const std::size_t from = out.size();
  out.resize_and_overwrite(from + max_number_length(decimals), [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write_number(data + from, value, decimals, minify) - data);
  });
}

std::string fmt_number(double value, std::uint64_t decimals, bool minify) {
  std::string out;
  append_number(out, value, decimals, minify);
  return out;
}

void append_shortest_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    append_number(out, value, 0, kKeepLeadingZero);  // NaN, inf or -inf
    return;
  }
  // The longest such text is that of the least subnormal, 0. and 324 digits.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

std::string shortest_number(double value) {
  std::string out;
  append_shortest_number(out, value);
  return out;
}

std::optional<double> parse_number_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* body = p;
  if (p < end && !is_ascii_digit(*p) && *p != '.') {
    // The words inf, infinity and nan in any letter case.
    const std::string_view word(p, static_cast<std::size_t>(end - p));
    if (folds_to(word, "inf") || folds_to(word, "infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (folds_to(word, "nan")) return negative ? -std::nan("") : std::nan("");
    return std::nullopt;
  }
  // After the sign a digit or a point must follow; from_chars then accepts
  // exactly the rest of the grammar (digits, point, fraction, exponent).
  if (p == end || !(is_ascii_digit(*p) || *p == '.')) return std::nullopt;
  if (double plain = 0; read_plain_decimal(p, end, plain) == end) return negative ? -plain : plain;
  double v = 0;
  auto [ptr, ec] = std::from_chars(body, end, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow, decided by the decimal exponent of the first
    // significant digit.
    const char* q = body;
    long long lead = 0;  // exponent of the first significant digit, without the e part
    bool seen = false;
    long long int_count = 0;
    for (; q < end && is_ascii_digit(*q); ++q) {
      if (seen || *q != '0') {
        seen = true;
        ++int_count;
      }
    }
    if (seen) {
      lead = int_count - 1;
    } else if (q < end && *q == '.') {
      ++q;
      long long zeros = 0;
      while (q < end && *q == '0') ++q, ++zeros;
      lead = -(zeros + 1);
    }
    while (q < end && *q != 'e' && *q != 'E') ++q;
    long long exponent = 0;
    if (q < end) {
      ++q;
      bool eneg = false;
      if (*q == '+' || *q == '-') eneg = *q++ == '-';
      for (; q < end; ++q) {
        if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
      }
      if (eneg) exponent = -exponent;
    }
    const bool big = lead + exponent > 0;
    v = big ? HUGE_VAL : 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace lirk
