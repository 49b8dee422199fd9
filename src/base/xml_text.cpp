// Attribute escaping and the XML character checks.
#include "base/xml_text.h"

#include "base/unicode.h"

namespace lirk {
namespace {

// True when XML 1.0 can hold the character: tab, line feed, carriage return,
// and U+0020 to U+10FFFF without the surrogates, U+FFFE and U+FFFF.
bool is_xml_char(char32_t c) {
  return c < 0x20 ? c == 0x9 || c == 0xA || c == 0xD
                  : c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_xml_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80) {
      ++i;
    } else if (!is_xml_char(decode_utf8_strict(text, i))) {
      return false;
    }
  }
  return true;
}

Result<void> check_xml_text(std::string_view text, std::string_view what) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf8_strict(text, i);
    if (c == kBadUtf8) return fail(cat(what, " is not valid UTF-8"));
    if (!is_xml_char(c)) {
      return fail(cat(what, " holds the character ", code_point_text(c), ", which XML cannot hold"));
    }
  }
  return {};
}

}  // namespace lirk
