// What an attribute's name says of it.
#include "svg/facts/attribute_names.h"

#include <algorithm>
#include <cstddef>

namespace lirk::svg {

namespace {

constexpr std::size_t kShortestKeyword =
    std::min_element(EDITOR_KEYWORDS.begin(), EDITOR_KEYWORDS.end(), [](std::string_view x, std::string_view y) {
      return x.size() < y.size();
    })->size();

}  // namespace

// One pass over the name, comparing only where a byte is the first of some keyword.
bool holds_editor_keyword(std::string_view name) {
  for (std::size_t p = 0; p + kShortestKeyword <= name.size(); ++p) {
    const char c = name[p];
    for (std::string_view word : EDITOR_KEYWORDS) {
      if (word[0] == c && name.substr(p).starts_with(word)) return true;
    }
  }
  return false;
}

}  // namespace lirk::svg
