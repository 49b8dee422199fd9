// The element helpers: attributes, case-folded search, walks, and text
// content with its reading budget.
#include "svg/xml/element.h"

#include <cstdint>

#include "base/unicode.h"

namespace lirk::svg {

void attr_remove(XmlElement& e, std::string_view name) {
  std::erase_if(e.attributes, [&](const XmlAttribute& a) { return a.name == name; });
}

std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  if (from > text.size() || text.size() - from < needle.size()) return std::nullopt;
  const char first = needle[0];
  const char first_upper = to_ascii_upper(first);
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - needle.size());  // the last place a match can start
  // Byte by byte: finding the first byte with memchr, a window at a time,
  // took only 0.4% fewer instructions of optimize_svg with the default
  // preset over Tango and a quarter of Breeze, and none over the largest
  // icon files (callgrind).
  for (const char* p = begin + from; p <= last; ++p) {
    if (*p != first && *p != first_upper) continue;
    std::size_t k = 1;
    while (k < needle.size() && to_ascii_lower(p[k]) == needle[k]) ++k;
    if (k == needle.size()) return static_cast<std::size_t>(p - begin);
  }
  return std::nullopt;
}

void walk_ref(XmlElement& e, std::vector<XmlElement*>& out) {
  walk_mut(e, [&](XmlElement& x) { out.push_back(&x); });
}

std::size_t tree_read_cost(XmlElement& root) {
  std::size_t total = 1;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlNode& n : e.children) total += node_read_cost(n);
  });
  return total;
}

std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget) {
  std::string out;
  if (!for_each_text_piece_within(e, budget, [&](const std::string& text) { out += text; })) return std::nullopt;
  return out;
}

std::string element_text(const XmlElement& e) {
  std::size_t unlimited = SIZE_MAX;
  return *element_text_within(e, unlimited);
}

}  // namespace lirk::svg
