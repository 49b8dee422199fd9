// Style declarations: a style text read into a map from property to value,
// as one declaration block resolves its declarations, and written back.
#pragma once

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
// order: the text is cut at each ";" and each piece at its first ":" that
// css_find sees, name and value trimmed of Unicode white space; pieces
// without ":" are skipped.
template <class F>
void for_each_declaration(std::string_view style, F&& emit) {
  for_each_style_piece(style, [&](std::string_view piece, std::size_t colon) {
    if (colon != std::string_view::npos)
      emit(trim_unicode(piece.substr(0, colon)), trim_unicode(piece.substr(colon + 1)));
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

// The declarations as name:value pairs joined by ";", sorted by name.
std::string style_text(const StyleMap& style);

// Puts a declaration into `style` over every one already there: it takes the
// place of the one of the same name and drops those of the properties it sets
// as a shorthand.
void override_declaration(StyleMap& style, std::string_view name, std::string_view value);

}  // namespace lirk::svg
