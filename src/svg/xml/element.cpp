#include "svg/xml/element.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode.h"

namespace lirk::svg {

void attr_remove(XmlElement& e, std::string_view name) {
  std::erase_if(e.attributes, [&](const XmlAttribute& a) { return a.name == name; });
}

bool folds_to(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char t = text[k];
    if (t >= 'A' && t <= 'Z') t = static_cast<char>(t + 32);
    if (t != lower[k]) return false;
  }
  return true;
}

bool starts_folded(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && folds_to(text.substr(0, lower.size()), lower);
}

std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  if (from > text.size() || text.size() - from < needle.size()) return std::nullopt;
  const char first = needle[0];
  const bool letter = first >= 'a' && first <= 'z';
  const char first_upper = letter ? static_cast<char>(first - 32) : first;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - needle.size());  // the last place a match can start
  auto rest_matches = [&](const char* p) {
    for (std::size_t k = 1; k < needle.size(); ++k) {
      char t = p[k];
      if (t >= 'A' && t <= 'Z') t = static_cast<char>(t + 32);
      if (t != needle[k]) return false;
    }
    return true;
  };
  // The first byte is found with memchr, window by window so that for a
  // letter both cases are looked for without reading past the window that
  // holds the match.
  constexpr std::size_t kWindow = 64;
  const char* p = begin + from;
  while (p <= last) {
    const std::size_t span = std::min<std::size_t>(kWindow, static_cast<std::size_t>(last - p) + 1);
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

namespace {

// One unit per node and per text byte.
std::size_t read_cost(const XmlNode& n) {
  if (const auto* t = std::get_if<XmlText>(&n.value)) return 1 + t->text.size();
  if (const auto* cd = std::get_if<XmlCData>(&n.value)) return 1 + cd->text.size();
  return 1;
}

}  // namespace

std::size_t tree_read_cost(XmlElement& root) {
  std::size_t total = 1;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlNode& n : e.children) total += read_cost(n);
  });
  return total;
}

std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget) {
  std::string out;
  struct Frame {
    const XmlElement* e;
    std::size_t next;
  };
  InlineStack<Frame> stack{{&e, 0}};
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

namespace {

// for_each_declaration for callers in this file, without a std::function.
template <class F>
void each_declaration(std::string_view style, F&& emit) {
  for_each_style_piece(style, [&](std::string_view piece, std::size_t colon) {
    if (colon != std::string_view::npos) emit(trim_unicode(piece.substr(0, colon)), trim_unicode(piece.substr(colon + 1)));
  });
}

}  // namespace

void for_each_declaration(std::string_view style,
                          const std::function<void(std::string_view, std::string_view)>& emit) {
  each_declaration(style, emit);
}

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
  auto outranks = [&](const std::string& earlier) { return !keep_important || !without_important(earlier); };
  for (std::string_view part : shorthand_parts(name)) {
    if (auto it = style.find(part); it != style.end() && outranks(it->second)) style.erase(it);
  }
  // Found by view: a name already there costs no copy of it.
  const auto it = style.lower_bound(name);
  if (it == style.end() || it->first != name) {
    style.emplace_hint(it, std::string(name), value);
  } else if (outranks(it->second)) {
    it->second = value;
  }
}

}  // namespace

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
  each_declaration(*style, [&](std::string_view name, std::string_view value) {
    put_declaration(out, name, value, !without_important(value));
  });
  return out;
}

namespace {

// True when trim_unicode would shorten `text`.
bool has_outer_space(std::string_view text) { return trim_unicode(text).size() != text.size(); }

// a < b in byte order (as std::string orders names), compared in line: the
// names of a style mostly part within their first few bytes.
inline bool name_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
  }
  return a.size() < b.size();
}

// The first eight bytes of `name` (zeros after a shorter one) as a number
// whose order is theirs, so that most comparisons of names are one of
// numbers. `end` is where the text that holds the name ends: eight bytes
// are read at once where the text has them.
std::uint64_t name_key(std::string_view name, const char* end) {
  std::uint64_t key = 0;
  if (end - name.data() >= 8) {
    std::memcpy(&key, name.data(), 8);
    if constexpr (std::endian::native == std::endian::little) key = std::byteswap(key);
    if (name.size() < 8) key &= name.empty() ? 0 : ~std::uint64_t{0} << (64 - 8 * name.size());
    return key;
  }
  const std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t k = 0; k < n; ++k) key |= std::uint64_t{static_cast<unsigned char>(name[k])} << (56 - 8 * k);
  return key;
}

// shorthand_parts(name) for a name whose name_key is `key`: the key tells
// most names from every shorthand without a comparison of texts.
std::span<const std::string_view> keyed_shorthand_parts(std::uint64_t key, std::string_view name) {
  constexpr auto key_of = [](std::string_view text) {
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) k |= std::uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * i);
    return k;
  };
  constexpr std::uint64_t kFont = key_of("font"), kFontVariant = key_of("font-variant"), kMarker = key_of("marker"),
                          kTextDecoration = key_of("text-decoration"), kOverflow = key_of("overflow");
  if (key != kFont && key != kFontVariant && key != kMarker && key != kTextDecoration && key != kOverflow) return {};
  return shorthand_parts(name);
}

// Calls `emit(name, value)` for each declaration of `style` while it stays
// canonical (see is_canonical_style); false when it is not.
template <class F>
bool read_canonical(std::string_view style, F&& emit) {
  if (style.empty()) return false;
  const char* const data = style.data();
  const char* const end = data + style.size();
  std::uint64_t prev_key = 0;
  std::string_view prev;
  for (StylePieces pieces(style); pieces.next();) {
    const std::size_t from = pieces.from();
    const std::size_t colon = pieces.colon();
    if (colon == std::string_view::npos) return false;
    const std::string_view name(data + from, colon - from);
    const std::string_view value(data + colon + 1, pieces.end() - colon - 1);
    if (pieces.spaced() && (has_outer_space(name) || has_outer_space(value))) return false;
    // Every piece has a ":", so only the first starts at 0.
    const std::uint64_t key = name_key(name, end);
    if (from > 0 && (key < prev_key || (key == prev_key && !name_less(prev, name)))) return false;
    prev_key = key;
    prev = name;
    emit(name, value);
  }
  return true;
}

// A declaration as merge_style_into collects it: the key of its name, and
// name and value as places in the text. Plain data, so that an array of
// them costs nothing to set up.
struct Declaration {
  std::uint64_t key;
  const char* name;
  const char* value;
  std::uint32_t name_size;
  std::uint32_t value_size;
  std::string_view name_view() const { return {name, name_size}; }
};

}  // namespace

bool is_canonical_style(std::string_view style) {
  return read_canonical(style, [](std::string_view, std::string_view) {});
}

void StyleEntries::read(std::optional<std::string_view> style) {
  entries_.clear();
  map_.clear();
  canonical_ = false;
  if (!style) return;
  if (read_canonical(*style, [&](std::string_view name, std::string_view value) { entries_.push_back({name, value}); })) {
    canonical_ = true;
    return;
  }
  entries_.clear();
  map_ = parse_style(style);
  for (const auto& [name, value] : map_) entries_.push_back({name, value});
}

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

bool merge_style_into(std::string_view style, std::string& out) {
  bool written_canonical;
  return merge_style_into(style, out, written_canonical);
}

bool merge_style_into(std::string_view style, std::string& out, bool& written_canonical) {
  written_canonical = false;
  // One pass collects the declarations and tells on the way whether the text
  // is canonical already (then there is nothing to write). Otherwise, when
  // no name is said twice and no shorthand follows a property it sets, the
  // map would hold every declaration as it stands, so sorting them gives its
  // text; failing that the map is built.
  // Texts longer than the field sizes take the map.
  if (style.size() > UINT32_MAX) {
    if (is_canonical_style(style)) return false;
    out = style_text(parse_style(style));
    return true;
  }
  constexpr std::size_t kMost = 48;
  Declaration decls[kMost];
  std::size_t count = 0;
  bool plain = true;
  bool canonical = !style.empty();  // so far, as read_canonical tells it
  std::size_t shorthands = 0;
  const char* const data = style.data();
  const char* const end = data + style.size();
  StylePieces pieces(style);
  while (plain && pieces.next()) {
    const std::size_t colon = pieces.colon();
    if (colon == std::string_view::npos) {
      canonical = false;
      continue;
    }
    std::string_view name(data + pieces.from(), colon - pieces.from());
    std::string_view value(data + colon + 1, pieces.end() - colon - 1);
    if (pieces.spaced()) {
      const std::size_t sizes = name.size() + value.size();
      name = trim_unicode(name);
      value = trim_unicode(value);
      canonical = canonical && name.size() + value.size() == sizes;
    }
    const std::uint64_t key = name_key(name, end);
    // While every piece had a ":", the first one is the text's first.
    if (canonical && count > 0) {
      const Declaration& last = decls[count - 1];
      canonical = key > last.key || (key == last.key && name_less(last.name_view(), name));
    }
    if (count == kMost) {
      plain = false;
    } else {
      decls[count++] = {key, name.data(), value.data(), static_cast<std::uint32_t>(name.size()),
                        static_cast<std::uint32_t>(value.size())};
    }
  }
  // A text read to its end tells; one whose reading stopped early is read
  // again while it may still be canonical.
  if (canonical && (plain || is_canonical_style(style))) return false;
  // A shorthand drops only the properties it sets that came before it.
  for (std::size_t i = 0; i < count && plain; ++i) {
    const auto parts = keyed_shorthand_parts(decls[i].key, decls[i].name_view());
    if (parts.empty()) continue;
    if (++shorthands > 4) plain = false;
    for (std::size_t k = 0; k < i && plain; ++k) {
      if (std::find(parts.begin(), parts.end(), decls[k].name_view()) != parts.end()) plain = false;
    }
  }
  // The declarations in name order, as places in `decls`. Insertion: a style
  // holds few declarations, often nearly in order.
  std::uint8_t order[kMost];
  for (std::size_t i = 0; plain && i < count; ++i) {
    const Declaration& d = decls[i];
    std::size_t j = i;
    for (; j > 0; --j) {
      const Declaration& before = decls[order[j - 1]];
      if (d.key != before.key ? d.key > before.key : !name_less(d.name_view(), before.name_view())) break;
      order[j] = order[j - 1];
    }
    order[j] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 1; i < count && plain; ++i) plain = decls[order[i - 1]].name_view() != decls[order[i]].name_view();
  if (!plain) {
    out = style_text(parse_style(style));
    return true;
  }
  // Each name and value was cut where a reading of the text written cuts it
  // again when the text was cut plainly and no parenthesis stayed open (one
  // left open at the end would take in the ";" written after its value); the
  // names are trimmed, and rise strictly.
  written_canonical = count > 0 && pieces.plainly_closed();
  std::size_t size = count == 0 ? 0 : count - 1;
  for (std::size_t k = 0; k < count; ++k) size += decls[k].name_size + 1 + decls[k].value_size;
  out.resize_and_overwrite(size, [&](char* p, std::size_t) {
    for (std::size_t k = 0; k < count; ++k) {
      const Declaration& d = decls[order[k]];
      if (k > 0) *p++ = ';';
      if (d.name + d.name_size + 1 == d.value) {
        // Name, ":" and value stand together in the text.
        std::memcpy(p, d.name, d.name_size + 1 + d.value_size);
        p += d.name_size + 1 + d.value_size;
      } else {
        std::memcpy(p, d.name, d.name_size);
        p += d.name_size;
        *p++ = ':';
        std::memcpy(p, d.value, d.value_size);
        p += d.value_size;
      }
    }
    return size;
  });
  return true;
}

std::string merged_style_text(std::string_view style) {
  std::string out;
  if (!merge_style_into(style, out)) out.assign(style);
  return out;
}

std::optional<std::string> style_sheets_text(XmlElement& root) {
  std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
  std::string out;
  bool read_all = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!read_all || !has_plain_local_name(e.name, "style")) return;
    if (std::optional<std::string> text = element_text_within(e, budget)) {
      out += *text;
      out += '\n';
    } else {
      read_all = false;
    }
  });
  if (!read_all) return std::nullopt;
  return out;
}

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the occurrence of a word at [at, at + size) of `text` stands alone.
bool whole_word(std::string_view text, std::size_t at, std::size_t size) {
  return (at == 0 || !is_name_char(text[at - 1])) && (at + size == text.size() || !is_name_char(text[at + size]));
}

// Values that hand the decision to the parent, for a value already trimmed:
// only one that begins with i, u or r (any case) can be one.
bool defers_to_parent(std::string_view v) {
  switch (v.empty() ? '\0' : static_cast<char>(v[0] | 0x20)) {
    case 'i': return starts_folded(v, "inherit");
    case 'u': return starts_folded(v, "unset");
    case 'r': return starts_folded(v, "revert");
    default: return false;
  }
}

bool says_inherit(std::string_view v) { return starts_folded(v, "inherit"); }

// Whether "var(" (any case) occurs in `value`: each "(" is found with memchr
// and the three bytes before it are read; most values hold none.
bool has_var_call(std::string_view value) {
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    if (at >= 3 && (value[at - 3] | 0x20) == 'v' && (value[at - 2] | 0x20) == 'a' && (value[at - 1] | 0x20) == 'r') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool value_not_none(std::string_view value) {
  const std::string_view v = trim_unicode(value);
  return !folds_to(v, "none");
}

bool value_has_url(std::string_view value) {
  // Each "(" is found with memchr and the three bytes before it are read
  // (any case); most values hold none.
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    if (at >= 3 && (value[at - 3] | 0x20) == 'u' && (value[at - 2] | 0x20) == 'r' && (value[at - 1] | 0x20) == 'l') {
      return true;
    }
  }
  return false;
}

bool sheet_may_declare(std::string_view sheet, std::string_view name, bool (*test)(std::string_view)) {
  if (sheet.find('\\') != std::string_view::npos || lower_find(sheet, "@import") || lower_find(sheet, "var(")) {
    return true;
  }
  for (std::optional<std::size_t> at = lower_find(sheet, name); at; at = lower_find(sheet, name, *at + 1)) {
    if (!whole_word(sheet, *at, name.size())) continue;
    std::size_t i = *at + name.size();
    while (i < sheet.size() && is_css_space(sheet[i])) ++i;
    if (i == sheet.size() || sheet[i] != ':') continue;
    ++i;
    const std::size_t end = sheet.find_first_of(";}", i);
    if (test(sheet.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i))) return true;
  }
  return false;
}

bool sheet_may_name_type(std::string_view sheet, std::string_view tag) {
  for (std::optional<std::size_t> at = lower_find(sheet, tag); at; at = lower_find(sheet, tag, *at + 1)) {
    if (!whole_word(sheet, *at, tag.size())) continue;
    const char before = *at == 0 ? ' ' : sheet[*at - 1];
    if (before == '.' || before == '#' || before == ':') continue;
    return true;
  }
  return false;
}

namespace {

// The text without the comments and white space at its ends (a comment
// stands before most rules that have one).
std::string_view trim_comments(std::string_view s) {
  while (true) {
    s = trim_unicode(s);
    if (s.starts_with("/*")) {
      const std::size_t close = s.find("*/", 2);
      if (close == std::string_view::npos) return s;
      s.remove_prefix(close + 2);
    } else if (s.size() >= 4 && s.ends_with("*/")) {
      const std::size_t open = s.rfind("/*", s.size() - 3);
      if (open == std::string_view::npos) return s;
      s.remove_suffix(s.size() - open);
    } else {
      return s;
    }
  }
}

// Calls `test(selector)` for each selector of every rule of a style sheet
// text, trimmed of white space and comments: the text before each "{" (as
// css_find finds it, from the last "{", "}" or ";") cut at its commas, except
// where that text begins an at-rule. Nested rules and the rules of @media
// blocks are read alike. Stops at the first selector that passes and tells
// whether one did.
template <class F>
bool any_selector(std::string_view sheet, F&& test) {
  std::size_t from = 0;
  while (const std::optional<std::size_t> stop = css_find(sheet, from, "{};")) {
    const std::string_view prelude = trim_comments(sheet.substr(from, *stop - from));
    from = *stop + 1;
    if (sheet[*stop] != '{' || prelude.empty() || prelude.front() == '@') continue;
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = css_find(prelude, at, ",").value_or(prelude.size());
      if (test(trim_comments(prelude.substr(at, comma - at)))) return true;
      if (comma == prelude.size()) break;
      at = comma + 1;
    }
  }
  return false;
}

// Calls `at(i, c)` for each combinator byte of a selector (white space, ">",
// "+", "~") outside strings, comments and attribute brackets, and outside
// parentheses unless `in_parentheses` (where :is(), :not() and the like hold
// selectors of their own), in order, until `at` returns false; an unclosed
// bracket is passed to `at` as the byte "[".
template <class F>
void each_combinator(std::string_view selector, bool in_parentheses, F&& at) {
  std::size_t from = 0;
  const std::string_view stops = in_parentheses ? "[>+~ \t\n\r\f()" : "[>+~ \t\n\r\f";
  while (const std::optional<std::size_t> stop = css_find(selector, from, stops)) {
    if (selector[*stop] == '(' || selector[*stop] == ')') {
      from = *stop + 1;
      continue;
    }
    if (selector[*stop] == '[') {
      const std::optional<std::size_t> close = css_find(selector, *stop + 1, "]");
      if (!close) {
        at(*stop, '[');
        return;
      }
      from = *close + 1;
      continue;
    }
    if (!at(*stop, selector[*stop])) return;
    from = *stop + 1;
  }
}

constexpr std::string_view kPlacePseudoClasses[] = {":first-child", ":last-child", ":only-child", "-of-type",
                                                    ":nth-", ":empty", ":has("};

}  // namespace

bool sheet_may_select_by_place(std::string_view sheet, bool by_ancestors) {
  return any_selector(sheet, [&](std::string_view selector) {
    for (const std::string_view pseudo : kPlacePseudoClasses) {
      if (lower_find(selector, pseudo)) return true;
    }
    bool found = false;
    each_combinator(selector, true, [&](std::size_t, char c) {
      found = c == '+' || c == '~' || c == '[' || by_ancestors;
      return !found;
    });
    return found;
  });
}

bool sheet_may_select_bare(std::string_view sheet, std::string_view tag) {
  return any_selector(sheet, [&](std::string_view selector) {
    std::size_t start = 0;
    bool unclosed = false;
    each_combinator(selector, false, [&](std::size_t i, char c) {
      unclosed = c == '[';
      start = i + 1;
      return true;
    });
    if (unclosed) return true;
    const std::string_view last = selector.substr(std::min(start, selector.size()));
    // The type: the leading run of name bytes, "*" and "|", after its last "|".
    std::size_t end = 0;
    while (end < last.size() && (is_name_char(last[end]) || last[end] == '*' || last[end] == '|')) ++end;
    std::string_view type = last.substr(0, end);
    if (const std::size_t bar = type.rfind('|'); bar != std::string_view::npos) type.remove_prefix(bar + 1);
    if (!type.empty() && type != "*" && !folds_to(type, tag)) return false;
    return !css_find(last, end, ".#[");
  });
}

bool sheets_select_by_place(XmlElement& root, bool by_ancestors) {
  const std::optional<std::string> sheets = style_sheets_text(root);
  return !sheets || sheet_may_select_by_place(*sheets, by_ancestors);
}

std::optional<std::string> own_property(const XmlElement& e, std::string_view name) {
  // A declaration's name stands in the style text as it is.
  if (const std::optional<std::string_view> style = attr_value(e, "style"); style && style->find(name) != std::string_view::npos) {
    const StyleMap declared = parse_style(style);
    if (const auto it = declared.find(name); it != declared.end()) return it->second;
  }
  if (const std::optional<std::string_view> value = attr_value(e, name)) return std::string(*value);
  return std::nullopt;
}

namespace {

// `text` with its ASCII capitals made small.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

}  // namespace

AttributeTest sheet_attribute_test(std::string_view sheet, std::string_view name) {
  AttributeTest found = AttributeTest::none;
  // "(" stops too, so that a selector inside :not(...) or :is(...) is seen.
  css_scan(sheet, 0, "[(", [&](std::size_t at) {
    if (sheet[at] != '[') return true;
    std::size_t i = at + 1;
    auto skip_space = [&] {
      while (i < sheet.size() && is_css_space(sheet[i])) ++i;
    };
    auto word = [&] {
      const std::size_t from = i;
      if (i < sheet.size() && sheet[i] == '*') {
        ++i;
      } else {
        while (i < sheet.size() && is_name_char(sheet[i])) ++i;
      }
      return sheet.substr(from, i - from);
    };
    skip_space();
    std::string_view attribute = word();
    // A namespace prefix ("svg|id", "*|id", "|id"), told from the "|="
    // match that may follow a name.
    if (i + 1 < sheet.size() && sheet[i] == '|' && sheet[i + 1] != '=') {
      ++i;
      attribute = word();
    }
    if (i < sheet.size() && sheet[i] == '\\') {
      found = AttributeTest::value;  // an escape may spell the name
      return false;
    }
    if (attribute.size() != name.size() || !folds_to(attribute, name)) return true;
    skip_space();
    const bool presence = i < sheet.size() && sheet[i] == ']';
    found = presence ? std::max(found, AttributeTest::presence) : AttributeTest::value;
    return found != AttributeTest::value;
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

bool at_rule_styles_no_element(std::string_view at_rule) {
  std::size_t end = 1;
  while (end < at_rule.size() && is_name_char(at_rule[end])) ++end;
  const std::string name = ascii_lowered(at_rule.substr(1, end - 1));
  if (name.ends_with("keyframes")) return true;  // with or without a vendor prefix
  return name == "font-face" || name == "page" || name == "counter-style" || name == "property" ||
         name == "font-feature-values" || name == "font-palette-values" || name == "color-profile";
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

SheetProperties::SheetProperties(std::optional<std::string_view> sheet) {
  // What an escape or an imported sheet declares is not read here.
  if (!sheet || sheet->find('\\') != std::string_view::npos) {
    every_ = true;
    return;
  }
  const std::string text = css_without_comments(*sheet);
  const std::string_view t(text);
  std::size_t pos = 0;
  while (const std::optional<std::size_t> stop = css_find(t, pos, "{};")) {
    const std::string_view prelude = trim_unicode(t.substr(pos, *stop - pos));
    if (t[*stop] != '{') {
      if (starts_folded(prelude, "@import")) every_ = true;
      pos = *stop + 1;
      continue;
    }
    const std::optional<std::size_t> close = css_block_end(t, *stop);
    const std::string_view body = t.substr(*stop + 1, close ? *close - *stop - 1 : std::string_view::npos);
    if (!prelude.starts_with('@') || !at_rule_styles_no_element(prelude)) add_block(body);
    if (!close) break;
    pos = *close + 1;
  }
}

void SheetProperties::add_block(std::string_view block) {
  std::size_t from = 0;
  while (from <= block.size()) {
    const std::size_t stop = css_find(block, from, "{}").value_or(block.size());
    each_declaration(block.substr(from, stop - from), [&](std::string_view name, std::string_view) { add(name); });
    from = stop + 1;
  }
}

void SheetProperties::add(std::string_view name) {
  std::string lowered = ascii_lowered(name);
  for (std::string_view part : shorthand_parts(lowered)) names_.emplace(part);
  names_.insert(std::move(lowered));
}

bool SheetProperties::declares(std::string_view name) const {
  if (every_) return true;
  if (names_.empty()) return false;
  const std::string lowered = ascii_lowered(name);
  if (names_.contains(lowered)) return true;
  for (std::string_view part : shorthand_parts(lowered)) {
    if (names_.contains(std::string(part))) return true;
  }
  return false;
}

std::vector<std::string_view> href_targets(XmlElement& root) {
  std::vector<std::string_view> ids;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlAttribute& a : e.attributes) {
      if (a.value.starts_with('#') && a.name == "href") ids.push_back(std::string_view(a.value).substr(1));
    }
  });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void for_each_in_effect(XmlElement& root, std::span<const PropertyTest> tests, std::optional<std::string_view> sheets,
                        const std::function<bool(XmlElement&, bool)>& wanted,
                        const std::function<void(XmlElement&, const InEffect&)>& visit) {
  std::uint32_t everywhere = 0, inherited = 0;
  const std::size_t count = std::min<std::size_t>(tests.size(), 32);
  for (std::size_t i = 0; i < count; ++i) {
    if (!sheets || sheet_may_declare(*sheets, tests[i].name, tests[i].holds)) everywhere |= std::uint32_t{1} << i;
    if (tests[i].inherited) inherited |= std::uint32_t{1} << i;
  }
  // The ids an href names, gathered when the first element with an id is
  // worked out (many documents have none).
  std::optional<std::vector<std::string_view>> targets;
  StyleEntries style;
  // Each test's own declaration and first attribute, where the bit of the
  // test in `declared_at` or `attribute_at` says there is one.
  std::array<std::string_view, 32> declared, attribute;
  // The tests by the size of their names, so that a declaration or an
  // attribute is held only against the names it could be.
  // Tests of the same name share what is found for it: only the first of
  // each name (its lead) is looked for, and the others copy what it found.
  constexpr std::size_t kSizes = 32;
  std::array<std::uint32_t, kSizes + 1> of_size{};  // the last: sizes from kSizes on
  std::array<std::size_t, 32> lead{};
  std::uint32_t followers = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t first = i;
    for (std::size_t j = 0; j < i; ++j) {
      if (tests[j].name == tests[i].name) {
        first = lead[j];
        break;
      }
    }
    lead[i] = first;
    if (first != i) {
      followers |= std::uint32_t{1} << i;
      continue;
    }
    of_size[std::min(tests[i].name.size(), kSizes)] |= std::uint32_t{1} << i;
  }
  auto sized = [&](std::size_t size) { return of_size[std::min(size, kSizes)]; };
  // A name of the test's size (or a long one) folds to it only if its first
  // byte does: most are told apart there.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };

  // The element and its ancestors, root first, with what is known of them.
  struct Frame {
    XmlElement* e = nullptr;
    bool wanted = false;
    bool known = false;  // in_effect is worked out
    InEffect in_effect;
  };
  InlineStack<Frame> path;
  // What holds at path[at], given that it holds at every frame before.
  auto work_out = [&](std::size_t at) {
    Frame& f = path[at];
    XmlElement& e = *f.e;
    std::uint32_t parent = 0;
    bool used_elsewhere = false;
    if (at > 0) {
      const Frame& up = path[at - 1];
      parent = up.in_effect.bits;
      f.in_effect.above = up.in_effect.above | up.in_effect.bits;
      used_elsewhere = up.in_effect.used_elsewhere || has_plain_local_name(up.e->name, "symbol");
    }
    if (!used_elsewhere) {
      if (const std::optional<std::string_view> id = attr_value(e, "id")) {
        if (!targets) targets = href_targets(root);
        used_elsewhere = std::binary_search(targets->begin(), targets->end(), *id);
      }
    }
    if (used_elsewhere) parent |= inherited;
    style.read(attr_value(e, "style"));
    // Each test's own declaration: the last one of its name in the style
    // attribute, else the first attribute of that name; the style and the
    // attributes are each gone through once for all the tests.
    std::uint32_t declared_at = 0, attribute_at = 0;
    for (const auto& [name, v] : style) {
      for (std::uint32_t m = sized(name.size()); m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        if (!name.empty() && !tests[i].name.empty() && fold(name[0]) != tests[i].name[0]) continue;
        // Most names are written in small letters already.
        if (name == tests[i].name || folds_to(name, tests[i].name)) {
          declared[i] = v;
          declared_at |= std::uint32_t{1} << i;
        }
      }
    }
    for (const XmlAttribute& a : e.attributes) {
      // Held only against the tests of its size whose attribute is not found yet.
      for (std::uint32_t m = sized(a.name.size()) & ~attribute_at; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        if (a.name == tests[i].name) {
          attribute[i] = std::string_view(a.value);
          attribute_at |= std::uint32_t{1} << i;
        }
      }
    }
    for (std::uint32_t m = followers; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::size_t r = lead[i];
      if ((declared_at >> r) & 1) {
        declared[i] = declared[r];
        declared_at |= std::uint32_t{1} << i;
      }
      if ((attribute_at >> r) & 1) {
        attribute[i] = attribute[r];
        attribute_at |= std::uint32_t{1} << i;
      }
    }
    // A test without a declaration of its own holds where it is inherited
    // and holds on the parent; only the others have their values read.
    const std::uint32_t valued = declared_at | attribute_at;
    std::uint32_t bits = everywhere | (~valued & inherited & parent);
    for (std::uint32_t m = valued; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::uint32_t bit = std::uint32_t{1} << i;
      const PropertyTest& t = tests[i];
      const std::string_view value = (declared_at & bit) ? declared[i] : attribute[i];
      const std::string_view trimmed = trim_unicode(value);
      bool holds;
      if (trimmed.empty()) {
        holds = t.inherited && (parent & bit);
      } else if (defers_to_parent(trimmed)) {
        holds = (t.inherited || says_inherit(trimmed)) && (parent & bit);
      } else {
        holds = has_var_call(value) || t.holds(value);
      }
      if (holds) bits |= bit;
    }
    f.in_effect.bits = bits;
    f.in_effect.used_elsewhere = used_elsewhere;
    f.known = true;
  };

  struct Item {
    XmlElement* e;
    std::size_t depth;
  };
  InlineStack<Item> todo{{&root, 0}};
  while (!todo.empty()) {
    const auto [e, depth] = todo.back();
    todo.pop_back();
    path.shrink_to(depth);
    const bool w = wanted(*e, depth > 0 && path[depth - 1].wanted);
    path.push_back(Frame{e, w, false, {}});
    if (w) {
      // A known frame's ancestors are known too: work out the rest in order.
      std::size_t first = depth;
      while (first > 0 && !path[first - 1].known) --first;
      for (std::size_t i = first; i <= depth; ++i) work_out(i);
      visit(*e, path[depth].in_effect);
    }
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.emplace_back(c, depth + 1);
    }
  }
}

}  // namespace lirk::svg
