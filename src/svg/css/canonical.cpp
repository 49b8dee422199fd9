// The canonical form of style texts: reading one in place, and merging any
// style text into it in one scan where no name is said twice.
#include "svg/css/canonical.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/limits.h"
#include "base/text_match.h"

namespace lirk::svg {

namespace {

// True when for_each_declaration would trim the name or the value of a
// declaration.
bool name_trims(std::string_view name) { return css_trim(name).size() != name.size(); }
bool value_trims(std::string_view value) { return css_trim_space(value).size() != value.size(); }

// a < b in byte order (as std::string orders names), compared in line: the
// names of a style mostly part within their first few bytes.
inline bool name_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
  }
  return a.size() < b.size();
}

// shorthand_parts(name) for a name whose leading_bytes_key is `key`: the key tells
// most names from every shorthand without a comparison of texts.
std::span<const std::string_view> keyed_shorthand_parts(std::uint64_t key, std::string_view name) {
  constexpr std::uint64_t kFont = leading_bytes_key("font"), kFontVariant = leading_bytes_key("font-variant"),
                          kMarker = leading_bytes_key("marker"), kTextDecoration = leading_bytes_key("text-decoration"),
                          kOverflow = leading_bytes_key("overflow");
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
    if (pieces.spaced() && (name_trims(name) || value_trims(value))) return false;
    if (pieces.lexed() && css_holds_bad_string(std::string_view(data + from, pieces.end() - from))) return false;
    // Every piece has a ":", so only the first starts at 0.
    const std::uint64_t key = leading_bytes_key(name, end);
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
  std::string_view value_view() const { return {value, value_size}; }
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
  if (read_canonical(*style,
                     [&](std::string_view name, std::string_view value) { entries_.push_back({name, value}); })) {
    canonical_ = true;
    return;
  }
  entries_.clear();
  map_ = parse_style(style);
  for (const auto& [name, value] : map_) entries_.push_back({name, value});
  // Only a text that leaves something open has a value that does.
  if (!entries_.empty() && css_leaves_open(*style)) {
    put_open_value_last(&entries_[0], &entries_[0] + entries_.size(), [](const Entry& d) { return d.second; });
  }
}

namespace {

// The declarations of a style text as merge_style_into reads them in its one
// pass, in text order.
struct Collected {
  static constexpr std::size_t kMost = limits::kMostListedDeclarations;
  Declaration decls[kMost];
  std::size_t count = 0;
  bool plain = true;      // at most kMost declarations, so all of them are here
  bool canonical = true;  // so far, as read_canonical tells it
};

// Reads the pieces of `style` into `c` while they fit, telling on the way
// whether the text is canonical.
void collect(std::string_view style, StylePieces& pieces, Collected& c) {
  c.canonical = !style.empty();
  const char* const data = style.data();
  const char* const end = data + style.size();
  while (c.plain && pieces.next()) {
    const std::size_t colon = pieces.colon();
    if (colon == std::string_view::npos) {
      c.canonical = false;
      continue;
    }
    std::string_view name(data + pieces.from(), colon - pieces.from());
    std::string_view value(data + colon + 1, pieces.end() - colon - 1);
    if (pieces.lexed() && css_holds_bad_string(std::string_view(data + pieces.from(), pieces.end() - pieces.from()))) {
      c.canonical = false;  // no declaration (for_each_declaration)
      continue;
    }
    if (pieces.spaced()) {
      const std::size_t sizes = name.size() + value.size();
      name = css_trim(name);
      value = css_trim_space(value);
      c.canonical = c.canonical && name.size() + value.size() == sizes;
    }
    const std::uint64_t key = leading_bytes_key(name, end);
    // While every piece had a ":", the first one is the text's first.
    if (c.canonical && c.count > 0) {
      const Declaration& last = c.decls[c.count - 1];
      c.canonical = key > last.key || (key == last.key && name_less(last.name_view(), name));
    }
    if (c.count == Collected::kMost) {
      c.plain = false;
    } else {
      c.decls[c.count++] = {key, name.data(), value.data(), static_cast<std::uint32_t>(name.size()),
                            static_cast<std::uint32_t>(value.size())};
    }
  }
}

// Whether no shorthand follows a property it sets (a shorthand drops only the
// properties it sets that came before it), among at most four shorthands.
bool shorthands_drop_nothing(const Collected& c) {
  std::size_t shorthands = 0;
  for (std::size_t i = 0; i < c.count; ++i) {
    const auto parts = keyed_shorthand_parts(c.decls[i].key, c.decls[i].name_view());
    if (parts.empty()) continue;
    if (++shorthands > 4) return false;
    for (std::size_t k = 0; k < i; ++k) {
      if (std::find(parts.begin(), parts.end(), c.decls[k].name_view()) != parts.end()) return false;
    }
  }
  return true;
}

// The declarations in name order, as places in `c.decls`; false when a name
// is said twice. Insertion: a style holds few declarations, often nearly in
// order.
bool order_by_name(const Collected& c, std::uint8_t* order) {
  for (std::size_t i = 0; i < c.count; ++i) {
    const Declaration& d = c.decls[i];
    std::size_t j = i;
    for (; j > 0; --j) {
      const Declaration& before = c.decls[order[j - 1]];
      if (d.key != before.key ? d.key > before.key : !name_less(d.name_view(), before.name_view())) break;
      order[j] = order[j - 1];
    }
    order[j] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 1; i < c.count; ++i) {
    if (c.decls[order[i - 1]].name_view() == c.decls[order[i]].name_view()) return false;
  }
  return true;
}

// Writes the declarations in `order` as name:value pairs joined by ";",
// the last of the text last when it leaves something open (as style_text).
void write_in_order(const Collected& c, std::uint8_t* order, std::string& out) {
  // Only the last declaration of a text can leave something open.
  if (c.count > 0 && css_leaves_open(c.decls[c.count - 1].value_view())) {
    std::uint8_t* const last = std::find(order, order + c.count, static_cast<std::uint8_t>(c.count - 1));
    std::rotate(last, last + 1, order + c.count);
  }
  std::size_t size = c.count == 0 ? 0 : c.count - 1;
  for (std::size_t k = 0; k < c.count; ++k) size += c.decls[k].name_size + 1 + c.decls[k].value_size;
  out.resize_and_overwrite(size, [&](char* p, std::size_t) {
    for (std::size_t k = 0; k < c.count; ++k) {
      const Declaration& d = c.decls[order[k]];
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
}

}  // namespace

bool merge_style_into(std::string_view style, std::string& out) {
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
  Collected c;
  StylePieces pieces(style);
  collect(style, pieces, c);
  // A text read to its end tells; one whose reading stopped early is read
  // again while it may still be canonical.
  if (c.canonical && (c.plain || is_canonical_style(style))) return false;
  std::uint8_t order[Collected::kMost];
  if (!c.plain || !shorthands_drop_nothing(c) || !order_by_name(c, order)) {
    out = style_text(parse_style(style));
    return true;
  }
  write_in_order(c, order, out);
  return true;
}

std::string merged_style_text(std::string_view style) {
  std::string out;
  if (!merge_style_into(style, out)) out.assign(style);
  return out;
}

}  // namespace lirk::svg
