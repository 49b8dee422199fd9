// UTF-8 and Unicode helpers: decoding one scalar (leniently, or strictly as
// XML and the file readers need it), whole-text validation, Unicode white
// space and trimming by it.
#pragma once

#include <string>
#include <string_view>

namespace lirk {

// True when the code point is Unicode white space (White_Space property).
bool is_unicode_space(char32_t c);

// Decodes one UTF-8 scalar at text[i], advancing i. Lenient: a lead byte
// followed by enough continuation bytes decodes whatever value they spell
// (overlong forms and surrogates included); anything else is one byte that
// decodes as U+FFFD.
char32_t decode_utf8(std::string_view text, std::size_t& i);

// What decode_utf8_strict gives for a byte that starts no valid sequence.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[i], advancing i. Strict: only the
// shortest form of a scalar value (no surrogates, nothing above U+10FFFF);
// any other byte advances i by one and gives kBadUtf8.
char32_t decode_utf8_strict(std::string_view text, std::size_t& i);

// True when `text` is well-formed UTF-8: decode_utf8_strict never fails on it.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (any value below 2^21, surrogates
// included, is written in the form of its size).
void append_utf8(std::string& out, char32_t c);

// "U+XXXX": a code point as it is named in messages (at least four
// hexadecimal digits, upper case).
std::string code_point_text(char32_t c);

// Trims Unicode white space from both ends of a UTF-8 text.
std::string_view trim_unicode_ends(std::string_view text);
// The same; a text whose end bytes are both printable ASCII (the usual case)
// is given back without the call.
inline std::string_view trim_unicode(std::string_view text) {
  if (text.empty()) return text;
  const auto plain = [](unsigned char c) { return c > ' ' && c < 0x80; };
  if (plain(static_cast<unsigned char>(text.front())) && plain(static_cast<unsigned char>(text.back()))) return text;
  return trim_unicode_ends(text);
}

}  // namespace lirk
