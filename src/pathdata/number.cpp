/*
 * Prints doubles as fixed-notation decimal text and reads number text back by one strict grammar.
 * append_number rounds at the requested places, prints small results straight from an integer and
 * hands the rest to std::to_chars, after which finish_text trims the text. fmt_number is
 * append_number into a new string, and pow10 supplies the scale for both the printer and
 * round_to_decimals. parse_number_text checks the whole text by hand before std::from_chars
 * converts it, and settles out-of-range results itself as an infinity or zero.
 */
#include "pathdata/number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace lirk {
namespace {

// Powers up to 1e22 are exact doubles, so they are returned without any parsing.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^n as the nearest 64-bit float (infinity beyond the double range).
double pow10(std::uint64_t n) {
  if (n < std::size(kExactPow10)) return kExactPow10[n];
  if (n > 308) return HUGE_VAL;
  // Builds the text "1eN" (N at most 308, so three digits fit) and lets from_chars round it
  // correctly.
  char text[8] = {'1', 'e'};
  auto [end, ec] = std::to_chars(text + 2, text + sizeof text, n);
  double v = 0;
  std::from_chars(text, end, v);
  (void)ec;
  return v;
}

// Integer powers for the fast path; 10^15 is the largest it uses.
constexpr std::uint64_t kPow10Int[] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull};

// Trims zeros after the point, a bare point, rewrites -0 and applies minify
// to the number text in out[from..].
void finish_text(std::string& out, std::size_t from, bool minify) {
  std::string_view text(out.data() + from, out.size() - from);
  // Zeros are trimmed only when there is a point, so "100" keeps its zeros while "1.500" becomes
  // "1.5" and "2.000" becomes "2".
  if (text.find('.') != std::string_view::npos) {
    std::size_t n = out.size();
    while (n > from && out[n - 1] == '0') --n;
    if (n > from && out[n - 1] == '.') --n;
    out.resize(n);
  }
  text = std::string_view(out.data() + from, out.size() - from);
  if (text == "-0") {
    out.resize(from);
    out.push_back('0');
    return;
  }
  if (!minify) return;
  // With minify, "0.5" becomes ".5" and "-0.5" becomes "-.5".
  if (text.starts_with("0.")) {
    out.erase(from, 1);
  } else if (text.starts_with("-0.")) {
    out.erase(from + 1, 1);
  }
}

}  // namespace

Result<void> check_decimals(std::uint64_t decimals, std::string_view what) {
  if (decimals > kMaxDecimals) {
    return fail(cat(what, " must be at most 65535, got ", std::to_string(decimals)));
  }
  return {};
}

double round_to_decimals(double value, std::uint64_t decimals) {
  const double p = pow10(decimals);
  const double scaled = value * p;
  // When value * 10^decimals overflows, the value is returned as it is rather than as infinity
  // divided by p.
  if (!std::isfinite(scaled)) return value;
  return std::round(scaled) / p;
}

void append_number(std::string& out, double value, std::uint64_t decimals, bool minify) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  const double p = pow10(decimals);
  // A magnitude below 10^-(decimals+1) becomes an exact zero; at 2 places, -0.0004 prints as 0.
  if (std::fabs(value) < 1.0 / pow10(decimals + 1)) value = 0.0;
  const double scaled = value * p;
  const std::size_t from = out.size();

  if (std::isfinite(scaled)) {
    const double n = std::round(scaled);
    // Fast path: the rounded value is n / 10^decimals with |n| < 2^52 and a
    // decimals count whose power is an exact integer; the exact digits of the
    // nearest float to n / 10^decimals at that count are those of n.
    if (decimals < std::size(kPow10Int) && std::fabs(n) < 4503599627370496.0) {
      if (n == 0) {
        out.push_back('0');
        return;
      }
      // Example at 2 places: 3.14159 scales to 314.159, so n is 314, the integer part 314 / 100 is
      // 3 and the fraction 314 % 100 is 14, giving "3.14".
      std::uint64_t m = static_cast<std::uint64_t>(std::fabs(n));
      if (n < 0) out.push_back('-');
      const std::uint64_t unit = kPow10Int[decimals];
      char digits[24];
      auto ip = std::to_chars(digits, digits + sizeof digits, m / unit).ptr;
      // With minify, a zero integer part is left out: -0.05 at 2 places gives m = 5 and prints
      // "-.05".
      if (!(minify && m / unit == 0 && decimals > 0)) out.append(digits, ip);
      std::uint64_t frac = m % unit;
      if (decimals > 0 && frac != 0) {
        char fd[20];
        // Writes the fraction zero-padded to `decimals` digits from the right, then drops trailing
        // zeros: 150 at 2 places gives "50", which becomes "5" and prints "1.5".
        for (std::size_t i = decimals; i-- > 0;) {
          fd[i] = static_cast<char>('0' + frac % 10);
          frac /= 10;
        }
        std::size_t len = decimals;
        while (len > 0 && fd[len - 1] == '0') --len;
        out.push_back('.');
        out.append(fd, len);
      }
      return;
    }
    // The general path prints the rounded value and not the raw one.
    value = n / p;
  }
  // General path: the exact digits of the float, correctly rounded at the
  // last place. Where value * 10^decimals overflows, the value itself is
  // printed at that count.
  const std::size_t cap = 330 + static_cast<std::size_t>(decimals);
  // The room holds the 309 integer digits of the largest double, a sign, a point and `decimals`
  // fraction digits; the later resize cuts it back to the written text.
  out.resize(from + cap);
  auto res = std::to_chars(out.data() + from, out.data() + from + cap, value, std::chars_format::fixed,
                           static_cast<int>(decimals));
  out.resize(static_cast<std::size_t>(res.ptr - out.data()));
  finish_text(out, from, minify);
}

std::string fmt_number(double value, std::uint64_t decimals, bool minify) {
  std::string out;
  append_number(out, value, decimals, minify);
  return out;
}

std::optional<double> parse_number_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  // from_chars takes no '+', so the sign is read here and applied at the end, which keeps "-0" as
  // negative zero.
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* body = p;
  if (p < end && !(*p >= '0' && *p <= '9') && *p != '.') {
    // The words inf, infinity and nan in any letter case.
    std::size_t n = static_cast<std::size_t>(end - p);
    auto word_is = [&](const char* w) {
      std::size_t len = std::strlen(w);
      if (n != len) return false;
      for (std::size_t i = 0; i < len; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != w[i]) return false;
      }
      return true;
    };
    // The word must fill the rest of the text, so "infx" is refused.
    if (word_is("inf") || word_is("infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (word_is("nan")) return negative ? -std::nan("") : std::nan("");
    return std::nullopt;
  }
  std::size_t int_digits = 0, frac_digits = 0;
  while (p < end && *p >= '0' && *p <= '9') ++p, ++int_digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && *p >= '0' && *p <= '9') ++p, ++frac_digits;
  }
  // A lone point or an empty text has no digits and is refused.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* exp_start = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == exp_start) return std::nullopt;
  }
  // Any trailing character, white space included, makes the whole text invalid.
  if (p != end) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(body, end, v, std::chars_format::general);
  // from_chars reports both overflow and underflow as result_out_of_range, so the code computes
  // the magnitude itself to tell the two apart.
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow, decided by the decimal exponent of the first
    // significant digit.
    const char* q = body;
    long long lead = 0;  // exponent of the first significant digit, without the e part
    bool seen = false;
    long long int_count = 0;
    // Leading zeros of the integer part are skipped: for "0012", int_count is 2 and lead is 1.
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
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
      // With no nonzero integer digit, "0.001" gives lead = -(2 + 1) = -3.
      lead = -(zeros + 1);
    }
    while (q < end && *q != 'e' && *q != 'E') ++q;
    long long exponent = 0;
    if (q < end) {
      ++q;
      bool eneg = false;
      if (*q == '+' || *q == '-') eneg = *q++ == '-';
      for (; q < end; ++q) {
        // Digits stop accumulating once the exponent reaches 10^9, which keeps the value from
        // overflowing while still deciding the sign of the sum.
        if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
      }
      if (eneg) exponent = -exponent;
    }
    // "123e400" gives 2 + 400 > 0 and so infinity; "0.001e-400" gives -3 - 400 and so zero.
    const bool big = lead + exponent > 0;
    v = big ? HUGE_VAL : 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace lirk
