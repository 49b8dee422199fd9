// The ASCII byte tests of the system: the white-space sets of the markup
// languages it reads, letters, digits and hex digits, and case folding.
//
// Every set is ASCII only: a byte of a multi-byte UTF-8 sequence is never
// one of them, so texts can be tested byte by byte without decoding. All of
// them are constexpr and inline: they stand in the inner loops of the
// readers, where a call would cost more than the test.
#pragma once

#include <string>
#include <string_view>

namespace lirk {

// XML's white space: space, tab, carriage return and line feed.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// CSS's white space: XML's and the form feed.
constexpr bool is_css_space(char c) { return is_xml_space(c) || c == '\f'; }

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A to Z or a to z: setting bit 5 makes a capital small, and one unsigned
// comparison then tests the range.
constexpr bool is_ascii_letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
// A byte that may stand in a CSS name: an ASCII letter or digit, "-", "_",
// or any byte from 0x80 on (a name may hold any character beyond ASCII).
constexpr bool is_css_name_byte(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

constexpr bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of a hex digit, -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte with an ASCII capital made small; every other byte as it is.
constexpr char to_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The byte with an ASCII small letter made a capital; every other byte as it is.
constexpr char to_ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `text` with its ASCII capitals made small.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_lower(c);
  return out;
}

// Whether `text` with its ASCII capitals made small is `lower`.
constexpr bool folds_to(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (to_ascii_lower(text[k]) != lower[k]) return false;
  }
  return true;
}

// Whether `text` begins with `lower` so.
constexpr bool starts_folded(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && folds_to(text.substr(0, lower.size()), lower);
}

}  // namespace lirk
