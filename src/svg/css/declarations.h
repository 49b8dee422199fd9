// Style declarations: a style text read into a map from property to value,
// as one declaration block resolves its declarations, and written back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "svg/css/scanner.h"

namespace lirk::svg {

// Calls `emit(name, value)` for each declaration of a style text, in text
// order, as CSS reads it: the text is cut at each ";" and each piece at its
// first ":" that css_find sees; the name is trimmed of Unicode white space
// and of the comments beside it (css_trim: /* a */ fill is fill), the value
// of Unicode white space (css_trim_space: both keep a white space that an
// escape takes). Pieces without ":" are skipped, and so are those that hold
// a string a line feed ends (css_holds_bad_string), which CSS drops: written
// again without the line feed, such a string would run on into the
// declarations after it.
template <class F>
void for_each_declaration(std::string_view style, F&& emit) {
  const bool lines = style.find('\n') != std::string_view::npos;  // which a bad string needs
  for_each_style_piece(style, [&](std::string_view piece, std::size_t colon) {
    if (colon == std::string_view::npos || (lines && css_holds_bad_string(piece))) return;
    emit(css_trim(piece.substr(0, colon)), css_trim_space(piece.substr(colon + 1)));
  });
}

// The value without a final "!important" marker (any case, spaces allowed
// around the "!"), trimmed; none when it carries no such marker.
std::optional<std::string_view> without_important(std::string_view value);

// The properties a shorthand (font, marker, ...) sets; none for other names.
std::span<const std::string_view> shorthand_parts(std::string_view name);

// A style text split into declarations as for_each_declaration cuts it and
// resolved as a style sheet resolves one declaration block: a later duplicate
// wins unless only the earlier one is marked !important, and a shorthand
// (font, marker, ...) drops the earlier declarations of the properties it
// sets, so that writing the map in name order keeps its meaning. The map
// iterates in ascending byte order of name, and is searched by view.
using StyleMap = std::map<std::string, std::string, std::less<>>;
StyleMap parse_style(std::optional<std::string_view> style);

// The declarations as name:value pairs joined by ";", sorted by name; one
// whose value leaves a string, a comment, an escape or parentheses open
// (css_leaves_open: it stood last in the text it came from, whose end closed
// it) is written last, where the end closes it again.
std::string style_text(const StyleMap& style);

// Moves the first of the declarations [begin, end), sorted by name, whose
// value (value_of(declaration)) leaves something open to the end, where
// style_text writes it.
template <class It, class ValueOf>
void put_open_value_last(It begin, It end, ValueOf&& value_of) {
  const It open = std::find_if(begin, end, [&](const auto& d) { return css_leaves_open(value_of(d)); });
  if (open != end) std::rotate(open, open + 1, end);
}

// Puts a declaration into `style` over every one already there: it takes the
// place of the one of the same name and drops those of the properties it sets
// as a shorthand.
void override_declaration(StyleMap& style, std::string_view name, std::string_view value);

}  // namespace lirk::svg
