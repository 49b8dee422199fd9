// The CSS scanner: the search for stops outside strings, comments and
// parentheses, and what is built on it (comments taken out, block ends).
#include "svg/css/scanner.h"

namespace lirk::svg {

void css_scan(std::string_view text, std::size_t from, std::string_view stops, bool (*at)(void*, std::size_t),
              void* context) {
  const bool paren_stops = stops.find('(') != std::string_view::npos;
  // The bytes that can end the search or change the state: the stops, quotes,
  // comment starts, escapes and parentheses. Every other byte is stepped over
  // at once.
  std::uint64_t notable[4] = {0, 0, 0, 0};
  std::uint64_t stop_bits[4] = {0, 0, 0, 0};
  auto mark = [](std::uint64_t* bits, unsigned char c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); };
  for (char c : stops) {
    mark(notable, static_cast<unsigned char>(c));
    mark(stop_bits, static_cast<unsigned char>(c));
  }
  for (char c : std::string_view("\"'/\\()")) mark(notable, static_cast<unsigned char>(c));
#if defined(__SSE2__)
  // Sixteen bytes at a time while none of them is notable.
  __m128i wanted[16];
  int wanted_count = 0;
  if (stops.size() + 6 <= 16 && text.size() >= from + 16) {
    for (char c : stops) wanted[wanted_count++] = _mm_set1_epi8(c);
    for (char c : std::string_view("\"'/\\()")) wanted[wanted_count++] = _mm_set1_epi8(c);
  }
#endif
  std::size_t depth = 0;
  std::size_t i = from;
  while (i < text.size()) {
#if defined(__SSE2__)
    if (wanted_count > 0) {
      while (i + 16 <= text.size()) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
        for (int k = 1; k < wanted_count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[k]));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
          i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
          break;
        }
        i += 16;
      }
      if (i >= text.size()) break;
    }
#endif
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (!((notable[u >> 6] >> (u & 63)) & 1)) {
      ++i;
      continue;
    }
    if (depth == 0 && ((stop_bits[u >> 6] >> (u & 63)) & 1)) {
      // At a stop nothing is open, so going on is the same as starting anew.
      if (!at(context, i)) return;
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      while (i < text.size() && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return;
      i = close + 2;
    } else if (c == '\\') {
      i += 2;
    } else {
      if (!paren_stops) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
      }
      ++i;
    }
  }
}

std::optional<std::size_t> css_find(std::string_view text, std::size_t from, std::string_view stops) {
  std::optional<std::size_t> found;
  css_scan(text, from, stops, [&](std::size_t i) {
    found = i;
    return false;
  });
  return found;
}

std::string css_without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t mark = 0;
  std::size_t i = 0;
  while (const std::optional<std::size_t> slash = css_find(text, i, "/")) {
    i = *slash + 1;
    if (i == text.size() || text[i] != '*') continue;
    const std::size_t close = text.find("*/", i + 1);
    if (close == std::string_view::npos) break;  // no later comment can close either
    out.append(text.substr(mark, *slash - mark));
    i = mark = close + 2;
  }
  out.append(text.substr(mark));
  return out;
}

std::optional<std::size_t> css_block_end(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  std::size_t i = open;
  while (const std::optional<std::size_t> at = css_find(text, i, "{}")) {
    if (text[*at] == '{') {
      ++depth;
    } else if (--depth == 0) {
      return at;
    }
    i = *at + 1;
  }
  return std::nullopt;
}

}  // namespace lirk::svg
