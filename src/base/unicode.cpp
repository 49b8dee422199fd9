// UTF-8 decoding and validation, Unicode white space and trimming.
#include "base/unicode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lirk {

// Holds the White_Space set as code points: the C0 controls 0x09..0x0D, space, U+0085 and U+00A0,
// the listed separators, and the range U+2000..U+200A, which the default branch covers.
bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Reads the sequence length from the lead byte's high bits. For example, 0xE2 gives 3, and a
  // lone continuation byte (0x80..0xBF) gives 0.
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // A cut-off sequence consumes only its lead byte, so the next call resumes at the byte after it.
  if (len == 0 || i + static_cast<std::size_t>(len) > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits (5, 4 or 3 of them). For example, E2 80 A8 builds 0x2, then
  // 0x80, then 0x2028.
  char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) {
    const unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    v = (v << 6) | (d & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return v;
}

char32_t decode_utf8_strict(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF get length 0, because they could only start overlong
  // forms or values above U+10FFFF.
  const std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  // Comparing by subtraction cannot overflow. It relies on i < s.size().
  if (len == 0 || s.size() - i < len) {
    ++i;
    return kBadUtf8;
  }
  char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return kBadUtf8;
    }
    v = (v << 6) | (d & 0x3F);
  }
  // Gives the smallest value each length may encode. E0 80 80 decodes to 0, which is below 0x800,
  // so it is refused as overlong.
  constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    ++i;
    return kBadUtf8;
  }
  i += len;
  return v;
}

bool is_valid_utf8(std::string_view text) {
  const char* const data = text.data();
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII runs, eight bytes at a time.
    while (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      // Any byte with its high bit set hits the mask, so the scan stops at the first block of
      // eight that holds a non-ASCII byte.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == text.size()) break;
    // Bytes left over from the fast loop are handled one at a time. A single failed strict decode
    // makes the whole text invalid.
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
    } else if (decode_utf8_strict(text, i) == kBadUtf8) {
      return false;
    }
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  std::size_t n;
  // Branches on value thresholds; for example, U+00E9 takes two bytes, 0xC3 0xA9.
  if (cp < 0x80) {
    buf[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

std::string code_point_text(char32_t c) {
  char hex[16];
  // The width of four is a minimum, so U+1F600 prints as "U+1F600". Sixteen bytes hold any 32-bit
  // value.
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

std::string_view trim_unicode_ends(std::string_view text) {
  // ASCII bytes are told apart without decoding.
  auto ascii_space = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (const auto c = static_cast<unsigned char>(text[begin]); c < 0x80) {
      if (!ascii_space(c)) break;
      ++begin;
      continue;
    }
    std::size_t j = begin;
    // Decodes non-ASCII bytes leniently and stops at the first scalar that is not white space.
    if (!is_unicode_space(decode_utf8(text, j))) break;
    begin = j;
  }
  std::size_t end = text.size();
  while (end > begin) {
    if (const auto c = static_cast<unsigned char>(text[end - 1]); c < 0x80) {
      if (!ascii_space(c)) break;
      --end;
      continue;
    }
    // Step back to the first byte of the last scalar.
    std::size_t k = end - 1;
    while (k > begin && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    // The backward step may stop at a lead byte whose sequence ends before or after `end`.
    // Requiring j == end makes trimming stop unless those bytes form exactly one scalar.
    std::size_t j = k;
    if (!is_unicode_space(decode_utf8(text, j)) || j != end) break;
    end = k;
  }
  // Returns a view into `text` itself. It is empty when the whole text is white space.
  return text.substr(begin, end - begin);
}

}  // namespace lirk
