// The element helpers: attributes, case-folded search, walks, and text
// content with its reading budget.
#include "svg/xml/element.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/limits.h"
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
  const bool letter = first_upper != first;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - needle.size());  // the last place a match can start
  auto rest_matches = [&](const char* p) {
    for (std::size_t k = 1; k < needle.size(); ++k) {
      if (to_ascii_lower(p[k]) != needle[k]) return false;
    }
    return true;
  };
  // The first byte is found with memchr, window by window so that for a
  // letter both cases are looked for without reading past the window that
  // holds the match.
  const char* p = begin + from;
  while (p <= last) {
    const std::size_t span = std::min<std::size_t>(limits::kFoldedSearchWindow, static_cast<std::size_t>(last - p) + 1);
    const char* lo = static_cast<const char*>(std::memchr(p, first, span));
    const char* up = nullptr;
    if (letter) {
      const std::size_t before = lo ? static_cast<std::size_t>(lo - p) : span;
      up = static_cast<const char*>(std::memchr(p, first_upper, before));
    }
    const char* c = up ? up : lo;
    if (!c) {
      p += span;
      continue;
    }
    if (rest_matches(c)) return static_cast<std::size_t>(c - begin);
    p = c + 1;
  }
  return std::nullopt;
}

void walk_ref(XmlElement& e, std::vector<XmlElement*>& out) {
  walk_mut(e, [&](XmlElement& x) { out.push_back(&x); });
}

std::size_t tree_read_cost(const XmlElement& root) {
  std::size_t total = 1;
  walk(root, [&](const XmlElement& e) {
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
