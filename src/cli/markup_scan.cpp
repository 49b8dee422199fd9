/*
 * Finds d attributes and markup in raw bytes: find_d_attributes walks the text once for d,
 * optional spaces, '=', optional spaces and a quote up to the matching closing quote, and
 * contains_svg_markup checks each '<' against a fixed table of tag names.
 */
#include "cli/markup_scan.h"

#include <array>
#include <string_view>

#include "base/ascii.h"
#include "svg/xml/element_table.h"

namespace lirk::cli {

std::vector<DAttribute> find_d_attributes(std::string_view text) {
  std::vector<DAttribute> found;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // A match needs at least three more bytes (d, '=' and a quote).
  while (i + 2 < n) {
    // A d after a letter or digit, as in id=, is skipped; one after '-' or ':' still counts.
    if (text[i] != 'd' || (i > 0 && is_ascii_alnum(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && is_css_space(text[j])) ++j;
    if (j < n && text[j] == '=') {
      ++j;
      while (j < n && is_css_space(text[j])) ++j;
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        const char quote = text[j];
        const std::size_t close = text.find(quote, j + 1);
        if (close != std::string_view::npos) {
          found.push_back({i, close + 1, quote, text.substr(j + 1, close - j - 1)});
          // The scan resumes after the closing quote, so text inside a value is never read as
          // another attribute; an unclosed quote just moves on by one byte.
          i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  return found;
}

bool contains_svg_markup(std::string_view text) {
  // The root's name and those of the elements with geometry.
  static constexpr auto kTags = [] {
    std::array<std::string_view, 1 + svg::count_with(svg::kGeometry)> tags{svg::element_name(svg::ElementKind::kSvg)};
    std::size_t n = 1;
    svg::for_each_kind_with(svg::kGeometry, [&](svg::ElementKind k) { tags[n++] = svg::element_name(k); });
    return tags;
  }();
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    for (std::string_view tag : kTags) {
      // Only a prefix is compared, so "<svgx" or "<PATH" also count as markup.
      if (starts_folded(text.substr(i + 1), tag)) return true;
    }
  }
  return false;
}

}  // namespace lirk::cli
