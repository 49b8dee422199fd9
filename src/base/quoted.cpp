// The JSON string literal of a text.
#include "base/quoted.h"

namespace lirk {

void append_json_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Copies each run of bytes that need no escape with one append, stopping at the next byte that
    // kJsonEscaped marks.
    const char* run = p;
    while (p < end && !kJsonEscaped[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    // The run reached the end of the text, so no byte is left to escape.
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\t': out.push_back('t'); break;
      case '\n': out.push_back('n'); break;
      case '\f': out.push_back('f'); break;
      case '\r': out.push_back('r'); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char esc[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 5);
      }
    }
  }
  out.push_back('"');
}

std::string json_quoted(std::string_view text) {
  std::string out;
  append_json_quoted(out, text);
  return out;
}

}  // namespace lirk
