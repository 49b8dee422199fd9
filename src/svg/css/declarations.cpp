// Style declarations: !important markers, shorthands and the properties
// they set, and the map a style text resolves to.
#include "svg/css/declarations.h"

#include <cstdint>

#include "base/ascii.h"
#include "svg/xml/attribute_table.h"

namespace lirk::svg {

std::optional<std::string_view> without_important(std::string_view value) {
  value = trim_unicode(value);
  constexpr std::string_view kWord = "important";
  if (value.size() < kWord.size() + 1) return std::nullopt;
  if (!folds_to(value.substr(value.size() - kWord.size()), kWord)) return std::nullopt;
  std::string_view rest = trim_unicode(value.substr(0, value.size() - kWord.size()));
  if (rest.empty() || rest.back() != '!') return std::nullopt;
  return trim_unicode(rest.substr(0, rest.size() - 1));
}

namespace {

// The properties each shorthand sets (a later shorthand of a block
// overrides what was said about them before), from the attribute table.
constexpr auto kFontParts = names_with<kFontPart>();
constexpr auto kFontVariantParts = names_with<kFontVariantPart>();
constexpr auto kMarkerParts = names_with<kMarkerPart>();
constexpr auto kTextDecorationParts = names_with<kTextDecorationPart>();
constexpr auto kOverflowParts = names_with<kOverflowPart>();

// What put_declaration does with a declaration already there that is marked
// !important.
enum class EarlierImportant : std::uint8_t { replaced, kept };

// Puts the declaration in, over the ones already there, except those marked
// !important when they are kept.
void put_declaration(StyleMap& style, std::string_view name, std::string_view value, EarlierImportant important) {
  auto outranks = [&](const std::string& earlier) {
    return important == EarlierImportant::replaced || !without_important(earlier);
  };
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
  // Told by size before the lookup: most names are of a size no shorthand has.
  using enum AttributeId;
  static constexpr std::uint64_t kSizes = sizes_of({kFont, kFontVariant, kMarker, kTextDecoration, kOverflow});
  if (!size_among(kSizes, name)) return {};
  switch (attribute_id(name)) {
    case kFont: return kFontParts;
    case kFontVariant: return kFontVariantParts;
    case kMarker: return kMarkerParts;
    case kTextDecoration: return kTextDecorationParts;
    case kOverflow: return kOverflowParts;
    default: return {};
  }
}

void override_declaration(StyleMap& style, std::string_view name, std::string_view value) {
  put_declaration(style, name, value, EarlierImportant::replaced);
}

StyleMap parse_style(std::optional<std::string_view> style) {
  StyleMap out;
  if (!style) return out;
  for_each_declaration(*style, [&](std::string_view name, std::string_view value) {
    // A declaration marked !important replaces any other; a plain one, the plain ones.
    put_declaration(out, name, value, without_important(value) ? EarlierImportant::replaced : EarlierImportant::kept);
  });
  return out;
}

std::string style_text(const StyleMap& style) {
  std::string out;
  bool first = true;
  auto write = [&](std::string_view name, std::string_view value) {
    if (!first) out += ';';
    first = false;
    out += name;
    out += ':';
    out += value;
  };
  const StyleMap::value_type* open = nullptr;
  for (const auto& entry : style) {
    if (!open && css_leaves_open(entry.second)) {
      open = &entry;
    } else {
      write(entry.first, entry.second);
    }
  }
  if (open) write(open->first, open->second);
  return out;
}

}  // namespace lirk::svg
