// The value rewriting plugins: numbers reprinted at the precision and colours
// in their shortest hexadecimal form.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/number.h"
#include "base/unicode.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

bool is_numeric_value_char(char c) {
  return is_ascii_digit(c) || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// The end of the number-shaped candidate that starts at `i`: an optional
// sign, digits, a point with the digits after it, then an exponent letter
// with an optional sign and digits.
std::size_t candidate_end(std::string_view s, std::size_t i) {
  if (s[i] == '+' || s[i] == '-') ++i;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  return i;
}

// Whole numbers written plainly (one to six digits, no sign, no leading
// zero) print as they are written at every precision up to this one, so
// reprint_numbers passes over them without reading them. (At very high
// precisions the printer shows the binary value's tail.)
constexpr std::uint64_t kPlainIntegerPrecision = 12;

bool is_plain_integer(std::string_view s) {
  if (s.empty() || s.size() > 6 || (s[0] == '0' && s.size() > 1)) return false;
  return std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// Every number of the text reprinted at `precision` decimals (minified),
// everything else copied as it stands; none when no number prints otherwise
// than it is written. Each number is printed into `scratch` first, and the
// result is built only from the first that differs.
std::optional<std::string> reprint_numbers(std::string_view s, std::uint64_t precision, std::string& scratch) {
  std::string out;
  bool edited = false;
  std::size_t mark = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (!(c == '+' || c == '-' || c == '.' || is_ascii_digit(c))) {
      ++i;
      continue;
    }
    const std::size_t end = candidate_end(s, i);
    if (precision <= kPlainIntegerPrecision && is_plain_integer(s.substr(i, end - i))) {
      i = end;
      continue;
    }
    // A number beyond the float range stays as written: printed, it would
    // become the word inf, which no reader takes for a number.
    const auto value = parse_number_text(s.substr(i, end - i));
    if (value && std::isfinite(*value)) {
      scratch.clear();
      append_number(scratch, *value, precision, kDropLeadingZero);
      if (scratch != s.substr(i, end - i)) {
        if (!edited) out.reserve(s.size());
        out.append(s.substr(mark, i - mark));
        out += scratch;
        mark = end;
        edited = true;
      }
    }
    i = end;
  }
  if (!edited) return std::nullopt;
  out.append(s.substr(mark));
  return out;
}

// Names and references: an id, a class, a link, a filter result and the
// inputs naming it, and any value that refers to an element through url().
// Rewriting one would part it from what it names (or what names it).
bool is_reference(const XmlAttribute& a) {
  const std::string& name = a.name;
  return name == "id" || name == "class" || name == "href" || name == "result" || name == "in" || name == "in2" ||
         value_has_url(a.value);
}

// Whether the name is one of NUMERIC_ATTRIBUTE_NAMES (kAlwaysNumeric). Every
// attribute of the document is asked: most names are told by their size, the
// rest are compared with the 17 names in their order, which costs 1.4M
// instructions less than a lookup over Tango and a quarter of Breeze (one
// pass of the default preset).
bool is_numeric_attribute_name(std::string_view name) {
  static constexpr std::uint64_t kSizes = sizes_with(kAlwaysNumeric);
  static constexpr auto kNames = names_of(attribute_table::members::NUMERIC_ATTRIBUTE_NAMES);
  return size_among(kSizes, name) && std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool rewrites_numbers(const XmlAttribute& a) {
  if (a.name == "d") return false;
  // The reference test last: most attributes fail the others first.
  const bool numeric = is_numeric_attribute_name(a.name) ||
                       std::all_of(a.value.begin(), a.value.end(), is_numeric_value_char);
  return numeric && !is_reference(a);
}

// The style attribute, or null.
XmlAttribute* style_attr(XmlElement& e) {
  for (XmlAttribute& a : e.attributes) {
    if (a.name == "style") return &a;
  }
  return nullptr;
}

bool replace(std::string& target, std::string value) {
  if (target == value) return false;
  target = std::move(value);
  return true;
}

// The three channels of an rgb() colour's inner text on the 0 ... 255 scale:
// exactly three numbers, separated by commas or white space, each possibly
// a percentage of 255. None for anything else (an alpha, a stray character),
// which the colour keeps as written.
std::optional<std::array<double, 3>> rgb_channels(std::string_view inner) {
  std::array<double, 3> out{};
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    while (i < inner.size() && (is_xml_space(inner[i]) || inner[i] == ',')) ++i;
    if (i == inner.size()) break;
    const std::size_t end = candidate_end(inner, i);
    const std::optional<double> v = parse_number_text(inner.substr(i, end - i));
    if (!v || count == 3) return std::nullopt;
    i = end;
    const bool percent = i < inner.size() && inner[i] == '%';
    if (percent) ++i;
    out[count++] = percent ? *v * 2.55 : *v;
    if (i < inner.size() && !(is_xml_space(inner[i]) || inner[i] == ',')) return std::nullopt;
  }
  if (count != 3) return std::nullopt;
  return out;
}

// The shortest hexadecimal form of a colour text; anything else unchanged.
// False when min_color gives `value` back as it is, told without building it.
bool may_shorten_color(std::string_view value) {
  if (value.empty()) return false;
  // Only white, black, #rrggbb and rgb(...) may get shorter: any other plain
  // first byte (not white space, which trimming would take) says no.
  if (const auto c = static_cast<unsigned char>(value[0]);
      c > ' ' && c < 0x80 && c != '#' && c != 'w' && c != 'b' && c != 'r' && c != 'R') {
    return false;
  }
  if (value == "white" || value == "black") return true;
  const std::string_view t = trim_unicode(value);
  return (t.size() == 7 && t[0] == '#') || (starts_folded(t, "rgb(") && t.back() == ')');
}

std::string min_color(std::string_view value) {
  if (value == "none" || value == "currentColor") return std::string(value);
  if (value == "white") return "#fff";
  if (value == "black") return "#000";
  const std::string_view t = trim_unicode(value);
  if (t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), is_hex_digit)) {
    const std::string d = ascii_lowered(t.substr(1));
    if (d[0] == d[1] && d[2] == d[3] && d[4] == d[5]) return std::string{'#', d[0], d[2], d[4]};
    return "#" + d;
  }
  if (starts_folded(t, "rgb(") && t.back() == ')') {
    const std::optional<std::array<double, 3>> channels = rgb_channels(t.substr(4, t.size() - 5));
    if (!channels) return std::string(value);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "#";
    for (const double c : *channels) {
      const double v = std::isnan(c) ? 0.0 : std::clamp(std::round(c), 0.0, 255.0);
      const int byte = static_cast<int>(v);
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    return min_color(hex);
  }
  return std::string(value);
}

// min_color(value) where that is not `value` itself; none where it is. A
// colour already in its shortest form (#rrggbb in small letters that do not
// pair up) is told without building anything.
inline std::optional<std::string> shorter_color(std::string_view value) {
  if (!may_shorten_color(value)) return std::nullopt;
  if (value.size() == 7 && value[0] == '#') {
    const bool small_hex = std::all_of(value.begin() + 1, value.end(),
                                       [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); });
    if (small_hex && !(value[1] == value[2] && value[3] == value[4] && value[5] == value[6])) return std::nullopt;
  }
  std::string shorter = min_color(value);
  if (shorter == value) return std::nullopt;
  return shorter;
}

}  // namespace

namespace handlers {

bool cleanup_numeric_values(XmlElement& root, const PluginArgs& args) {
  bool changed = false;
  std::string scratch;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (!rewrites_numbers(a)) continue;
      if (std::optional<std::string> out = reprint_numbers(a.value, args.precision, scratch)) {
        changed |= replace(a.value, std::move(*out));
      }
    }
  });
  return changed;
}

bool convert_colors(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  StyleEntries entries;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (std::optional<std::string> shorter = shorter_color(a.value); shorter && !is_reference(a)) {
        a.value = std::move(*shorter);
        changed = true;
      }
    }
    XmlAttribute* style = style_attr(e);
    if (!style) return;
    // The style in normal form (as style_text writes it) with its colours
    // rewritten. A canonical one is that form already: only its colours
    // that get shorter are written over, and one with none stays as it is.
    entries.read(style->value);
    if (entries.begin() == entries.end()) return;
    if (entries.canonical()) {
      std::string out;
      std::size_t kept = 0;  // the text before this place is in `out`
      for (const auto& [name, value] : entries) {
        if (std::optional<std::string> shorter = shorter_color(value)) {
          const std::size_t at = static_cast<std::size_t>(value.data() - style->value.data());
          out.append(style->value, kept, at - kept);
          out += *shorter;
          kept = at + value.size();
        }
      }
      if (kept == 0) return;
      out.append(style->value, kept);
      style->value = std::move(out);
      changed = true;
      return;
    }
    std::string out;
    out.reserve(style->value.size());
    for (const auto& [name, value] : entries) {
      if (!out.empty()) out += ';';
      out += name;
      out += ':';
      if (may_shorten_color(value)) out += min_color(value);
      else out += value;
    }
    changed |= replace(style->value, std::move(out));
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
