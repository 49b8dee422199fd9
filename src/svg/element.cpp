/*
 * Helpers over XML elements and CSS texts: finding attributes by local name, searching with ASCII
 * case folded, reading element text within a cost budget, cutting style texts at ";" and ":"
 * outside strings, comments, escapes and parentheses, and keeping a map of declarations.
 * parse_style passes the pieces that for_each_declaration cuts to put_declaration, which applies
 * shorthands and !important. style_text writes a map back as a style text.
 */
#include "svg/element.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "pathdata/tokens.h"

namespace lirk::svg {

// Strips everything up to the last "}" and then up to the last ":", so "{ns}svg:rect" gives
// "rect".
std::string_view local_name(std::string_view name) {
  if (const std::size_t brace = name.rfind('}'); brace != std::string_view::npos) name.remove_prefix(brace + 1);
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// Returns the first attribute whose local name matches, so asking for "href" also finds
// "xlink:href".
std::optional<std::string_view> attr_value(const XmlElement& e, std::string_view name) {
  for (const XmlAttribute& a : e.attributes) {
    if (local_name(a.name) == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

void attr_remove(XmlElement& e, std::string_view name) {
  std::erase_if(e.attributes, [&](const XmlAttribute& a) { return local_name(a.name) == name; });
}

// Only the bytes of the text are folded, so the needle must already be in small letters. Only the
// first byte is matched against its capital form before the rest is folded. For example, "var(" is
// found in "VAR(x)" at 0. An empty needle is found at `from` when that is within the text.
std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  const char first = needle[0];
  const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    const char c = text[i];
    if (c != first && c != first_upper) continue;
    std::size_t k = 1;
    for (; k < needle.size(); ++k) {
      char t = text[i + k];
      if (t >= 'A' && t <= 'Z') t = static_cast<char>(t + 32);
      if (t != needle[k]) break;
    }
    if (k == needle.size()) return i;
  }
  return std::nullopt;
}

void walk_ref(XmlElement& e, std::vector<XmlElement*>& out) {
  walk_mut(e, [&](XmlElement& x) { out.push_back(&x); });
}

namespace {

// One unit per node and per text byte.
std::size_t read_cost(const XmlNode& n) {
  if (const auto* t = std::get_if<XmlText>(&n.value)) return 1 + t->text.size();
  if (const auto* cd = std::get_if<XmlCData>(&n.value)) return 1 + cd->text.size();
  return 1;
}

}  // namespace

// The starting 1 counts the root itself. Each child node adds its read_cost, so each element
// counts 1.
std::size_t tree_read_cost(XmlElement& root) {
  std::size_t total = 1;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlNode& n : e.children) total += read_cost(n);
  });
  return total;
}

// Reads depth first in document order and charges each node before reading it. Because the budget
// is taken by reference, successive calls share it. When a node costs more than what is left, the
// result is none, and what was charged up to that point stays spent.
std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget) {
  std::string out;
  struct Frame {
    const XmlElement* e;
    std::size_t next;
  };
  std::vector<Frame> stack{{&e, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.e->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlNode& n = f.e->children[f.next++];
    const std::size_t cost = read_cost(n);
    if (cost > budget) return std::nullopt;
    budget -= cost;
    if (const XmlElement* c = n.element()) {
      stack.push_back({c, 0});
    } else if (const auto* t = std::get_if<XmlText>(&n.value)) {
      out += t->text;
    } else if (const auto* cd = std::get_if<XmlCData>(&n.value)) {
      out += cd->text;
    }
  }
  return out;
}

std::string element_text(const XmlElement& e) {
  std::size_t unlimited = SIZE_MAX;
  return *element_text_within(e, unlimited);
}

// The stop test comes before the quote and comment tests, so a quote or "/" listed in `stops` is
// returned as it is. A string ends at its quote or at a line feed, which is passed over as well.
// An unclosed comment gives none. When `stops` holds "(", depth is not counted and any parenthesis
// stops. Example: css_find("a(b;c);d", 0, ";") gives 6.
std::optional<std::size_t> css_find(std::string_view text, std::size_t from, std::string_view stops) {
  const bool paren_stops = stops.find('(') != std::string_view::npos;
  std::size_t depth = 0;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
    if (c == '"' || c == '\'') {
      ++i;
      while (i < text.size() && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return std::nullopt;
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
  return std::nullopt;
}

// Because of `from <= size`, the piece after the last ";" is read even when it is empty, and an
// empty style gives one empty piece. Pieces without a ":" emit nothing. An unclosed comment makes
// the rest of the text a single piece.
void for_each_declaration(std::string_view style,
                          const std::function<void(std::string_view, std::string_view)>& emit) {
  std::size_t from = 0;
  while (from <= style.size()) {
    const std::size_t semi = css_find(style, from, ";").value_or(style.size());
    const std::string_view piece = style.substr(from, semi - from);
    if (const std::optional<std::size_t> colon = css_find(piece, 0, ":")) {
      emit(trim_unicode(piece.substr(0, *colon)), trim_unicode(piece.substr(*colon + 1)));
    }
    from = semi + 1;
  }
}

// "red ! IMPORTANT" gives "red". The value needs at least one byte besides the word, and
// "!important" alone gives an empty value.
std::optional<std::string_view> without_important(std::string_view value) {
  value = trim_unicode(value);
  constexpr std::string_view kWord = "important";
  if (value.size() < kWord.size() + 1) return std::nullopt;
  std::string_view word = value.substr(value.size() - kWord.size());
  for (std::size_t k = 0; k < kWord.size(); ++k) {
    char c = word[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kWord[k]) return std::nullopt;
  }
  std::string_view rest = trim_unicode(value.substr(0, value.size() - kWord.size()));
  if (rest.empty() || rest.back() != '!') return std::nullopt;
  return trim_unicode(rest.substr(0, rest.size() - 1));
}

namespace {

// Shorthands and the properties each of them sets; the later shorthand of a
// block overrides what was said about them before.
constexpr std::string_view kFontParts[] = {"font-family", "font-feature-settings", "font-kerning", "font-size",
                                           "font-size-adjust", "font-stretch", "font-style", "font-variant",
                                           "font-variant-caps", "font-variant-east-asian", "font-variant-ligatures",
                                           "font-variant-numeric", "font-variant-position", "font-weight",
                                           "line-height"};
constexpr std::string_view kFontVariantParts[] = {"font-variant-caps", "font-variant-east-asian",
                                                  "font-variant-ligatures", "font-variant-numeric",
                                                  "font-variant-position"};
constexpr std::string_view kMarkerParts[] = {"marker-end", "marker-mid", "marker-start"};
constexpr std::string_view kTextDecorationParts[] = {"text-decoration-color", "text-decoration-line",
                                                     "text-decoration-style"};
constexpr std::string_view kOverflowParts[] = {"overflow-x", "overflow-y"};

// Puts the declaration in, over the ones already there, except that with
// `keep_important` a declaration marked !important stays.
void put_declaration(StyleMap& style, std::string_view name, std::string_view value, bool keep_important) {
  // A new declaration may replace an earlier one unless keep_important is set and the earlier one
  // is !important. parse_style sets keep_important only for values that are not !important, so a
  // later plain value never replaces an important one. A shorthand first erases its parts:
  // "marker-end:url(#a);marker:none" leaves only marker. A part declared after its shorthand stays
  // beside it.
  auto outranks = [&](const std::string& earlier) { return !keep_important || !without_important(earlier); };
  for (std::string_view part : shorthand_parts(name)) {
    if (auto it = style.find(std::string(part)); it != style.end() && outranks(it->second)) style.erase(it);
  }
  auto [it, inserted] = style.try_emplace(std::string(name), value);
  if (!inserted && outranks(it->second)) it->second = value;
}

}  // namespace

// Names are compared exactly, so callers pass them in small letters.
std::span<const std::string_view> shorthand_parts(std::string_view name) {
  if (name == "font") return kFontParts;
  if (name == "font-variant") return kFontVariantParts;
  if (name == "marker") return kMarkerParts;
  if (name == "text-decoration") return kTextDecorationParts;
  if (name == "overflow") return kOverflowParts;
  return {};
}

void override_declaration(StyleMap& style, std::string_view name, std::string_view value) {
  put_declaration(style, name, value, false);
}

StyleMap parse_style(std::optional<std::string_view> style) {
  StyleMap out;
  if (!style) return out;
  for_each_declaration(*style, [&](std::string_view name, std::string_view value) {
    put_declaration(out, name, value, !without_important(value));
  });
  return out;
}

// The declarations are joined by ";" with no ";" at the end, in the map's iteration order.
std::string style_text(const StyleMap& style) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : style) {
    if (!first) out += ';';
    first = false;
    out += name;
    out += ':';
    out += value;
  }
  return out;
}

}  // namespace lirk::svg
