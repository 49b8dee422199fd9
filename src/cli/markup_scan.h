// Byte scans of a document's text that need no XML reading: its d attributes
// (the path, center and measure commands edit or read them in place) and
// whether it holds markup at all (path and measure take input without any as
// raw path data).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lirk::cli {

// A d attribute found by the byte scan: the letter d at `start`, the closing
// quote just before `end`, and the raw text between the quotes.
struct DAttribute {
  std::size_t start = 0;
  std::size_t end = 0;
  char quote = '"';
  std::string_view value;
};

// Every d="..." or d='...' of the text, in text order, by a byte scan (no XML
// reading, so text inside comments and character data is found too).
std::vector<DAttribute> find_d_attributes(std::string_view text);

// True when the text holds the start of a path, svg or basic shape tag in any
// letter case.
bool contains_svg_markup(std::string_view text);

}  // namespace lirk::cli
