// Path tokens, the token stream, number lists and non-negative integers.
#include "pathdata/tokens.h"

#include <charconv>
#include <limits>

#include "base/ascii.h"
#include "base/number.h"
#include "base/unicode.h"

namespace lirk {
namespace {

// Cuts the next token. For a number token that read_plain_decimal takes
// whole (no exponent follows), `value` is its value; otherwise NaN.
inline bool cut_token(std::string_view text, std::size_t& i, Token& out, double& value) {
  const char* s = text.data();
  const std::size_t n = text.size();
  while (i < n) {
    const char c = s[i];
    // Each ASCII letter is a token of its own, even when letters follow each other. "ML" gives two
    // tokens.
    if (is_ascii_letter(c)) {
      out = Token(s + i, 1);
      value = std::numeric_limits<double>::quiet_NaN();
      ++i;
      return true;
    }
    if (is_ascii_digit(c) || c == '.' || c == '+' || c == '-') {
      const std::size_t start = i;
      // read_plain_decimal returns the end of the decimal it read and sets value. A null result
      // means the text is no plain decimal, such as a lone sign or point, and the manual scan
      // below takes the shape instead.
      if (const char* plain = read_plain_decimal(s + i, s + n, value)) {
        i = static_cast<std::size_t>(plain - s);
      } else {
        // A sign, digits, a point and digits, as far as they are present.
        value = std::numeric_limits<double>::quiet_NaN();
        // A lone "-" or "." still makes a one-character token. parse_number_text later decides
        // whether it is a number.
        if (c == '+' || c == '-') ++i;
        while (i < n && is_ascii_digit(s[i])) ++i;
        if (i < n && s[i] == '.') {
          ++i;
          while (i < n && is_ascii_digit(s[i])) ++i;
        }
      }
      // An exponent: e or E, an optional sign and at least one digit.
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        // Without a digit after e, or after e and a sign, the e is not part of the number. For
        // "1e", the token is "1" and "e" is cut next as a letter.
        if (j < n && is_ascii_digit(s[j])) {
          while (j < n && is_ascii_digit(s[j])) ++j;
          i = j;
          // read_plain_decimal stopped before the exponent, so its value is discarded. number()
          // then reads the whole token, such as "1e5", with parse_number_text.
          value = std::numeric_limits<double>::quiet_NaN();
        }
      }
      out = Token(s + start, i - start);
      return true;
    }
    // Separators and every other character (non-ASCII bytes included) are skipped.
    ++i;
  }
  return false;
}

}  // namespace

// The plain decimal value found while cutting is thrown away. Callers get only the token.
bool next_token(std::string_view text, std::size_t& i, Token& out) {
  double unused;
  return cut_token(text, i, out, unused);
}

std::vector<Token> tokenize_path(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  Token t;
  while (next_token(text, i, t)) tokens.push_back(t);
  return tokens;
}

// ahead_ holds two tokens, so n must be at most 2. Cutting stops early at the end of the text,
// which leaves count_ below n.
void TokenStream::fill(std::size_t n) {
  while (count_ < n && cut_token(text_, cursor_, ahead_[count_], value_[count_])) ++count_;
}

// Slot 1 moves into slot 0 whether or not it holds a token. count_ tells which slots are valid.
void TokenStream::advance() {
  ahead_[0] = ahead_[1];
  value_[0] = value_[1];
  --count_;
  ++pos_;
}

Result<double> TokenStream::number(std::string_view name) {
  if (at_end()) return fail("Unexpected end of path data");
  const Token t = ahead_[0];
  const double known = value_[0];
  advance();
  // Only NaN compares unequal to itself. A NaN marks a token that the cut did not value.
  if (known == known) return known;  // a plain decimal, read while cutting
  // A letter where a number is expected is consumed before the failure is reported.
  if (is_letter_token(t)) return fail(cat(name, " requires a number"));
  auto v = parse_number_text(t);
  if (!v) return fail(cat("Invalid numeric token: ", t));
  return *v;
}

Result<std::int32_t> TokenStream::flag(std::string_view name) {
  if (at_end() || is_letter_token(ahead_[0])) return fail(cat("Arc command requires ", name));
  Token& t = ahead_[0];
  if (t == "0" || t == "1") {
    const std::int32_t v = t[0] - '0';
    advance();
    return v;
  }
  // Flags may be packed, as in "110" for large_arc 1, sweep 1 and then "0". The first digit is
  // taken, the rest stays as the next token, and that rest is valued anew by number().
  if (t[0] == '0' || t[0] == '1') {
    const std::int32_t v = t[0] - '0';
    t.remove_prefix(1);  // the rest is the next thing read
    value_[0] = std::numeric_limits<double>::quiet_NaN();
    return v;
  }
  return fail(cat("Arc command ", name, " must be 0 or 1"));
}

// Each token is read by the full number grammar. A token that fails, such as a lone "-", is
// dropped silently.
std::vector<double> numbers_from_tokens(const std::vector<Token>& tokens) {
  std::vector<double> out;
  out.reserve(tokens.size());
  for (Token t : tokens) {
    if (is_letter_token(t)) continue;
    if (auto v = parse_number_text(t)) out.push_back(*v);
  }
  return out;
}

std::vector<double> numbers_in_text(std::string_view text) { return numbers_from_tokens(tokenize_path(text)); }

Result<std::vector<double>> parse_number_list(std::string_view text, std::size_t n, std::string_view label) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    std::string_view part = text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    part = trim_unicode(part);
    if (!part.empty()) {
      // Parts are collected up to n + 1 and then collection stops. That is enough for the count
      // check to fail. With n 2, "1,2,3,4" stops holding 3 parts.
      if (parts.size() > n) break;  // already too many; the count message follows
      parts.push_back(part);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // Empty parts between commas are skipped, not counted. With n 2, "1,,2" is accepted.
  if (parts.size() != n) return fail(cat(label, " requires ", std::to_string(n), " comma-separated numbers"));
  std::vector<double> out;
  out.reserve(n);
  for (std::string_view part : parts) {
    auto v = parse_number_text(part);
    if (!v) return fail(cat(label, " contains an invalid number"));
    out.push_back(*v);
  }
  return out;
}

Result<std::uint64_t> parse_non_negative_int(std::string_view text, std::string_view label) {
  auto refuse = [&] { return fail(cat(label, " must be a non-negative integer: ", text)); };
  std::string_view digits = text;
  bool negative = false;
  // A single leading sign is removed. A second sign, spaces or any other non-digit is refused by
  // the digit loop.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return refuse();
  for (char c : digits) {
    if (!is_ascii_digit(c)) return refuse();
  }
  std::uint64_t v = 0;
  // Digit strings too long for 64 bits make from_chars report out of range, and such strings are
  // refused.
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The text must fit a signed 64-bit integer.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return refuse();
  // A negative sign is accepted only for zero. "-0" gives 0, and any other negative text is
  // refused.
  if (negative) {
    if (v > 9223372036854775808ull) return refuse();
    if (v != 0) return refuse();
    return 0;
  }
  // Values from 2^63 up to the unsigned maximum parse fine but are refused, which keeps the result
  // within the signed range.
  if (v > 9223372036854775807ull) return refuse();
  return v;
}

}  // namespace lirk
