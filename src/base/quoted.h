// A text as a JSON string literal: the form of the JSON printers, and of the
// names that the markup writer's messages quote.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace lirk {

// The bytes a JSON string literal cannot hold as they are (the control bytes
// below 0x20, the quote and the backslash): append_json_quoted escapes them,
// and the JSON reader ends its plain runs at them.
inline constexpr std::array<bool, 256> kJsonEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

// Appends `text` between double quotes, with \" \\ \b \t \n \f \r and \u00xx
// for the other control bytes; every other byte (UTF-8 sequences and 0x7f
// too) as it is.
void append_json_quoted(std::string& out, std::string_view text);

// The text append_json_quoted writes.
std::string json_quoted(std::string_view text);

}  // namespace lirk
