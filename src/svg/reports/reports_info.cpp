// The info report: size, root dimensions, element counts and font families.
#include <map>
#include <set>

#include "base/unicode.h"
#include "svg/css/declarations.h"
#include "svg/reports/reports.h"
#include "svg/xml/element.h"
#include "svg/xml/reader.h"

namespace lirk::svg {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// Adds the comma-separated family names of one font-family value.
void add_families(std::string_view value, std::set<std::string>& fonts) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = value.find(',', from);
    std::string_view item = trim_unicode(value.substr(from, comma == std::string_view::npos ? comma : comma - from));
    while (!item.empty() && is_quote(item.front())) item.remove_prefix(1);
    while (!item.empty() && is_quote(item.back())) item.remove_suffix(1);
    if (!item.empty()) fonts.emplace(item);
    if (comma == std::string_view::npos) return;
    from = comma + 1;
  }
}

// "font-family" in any ASCII case.
bool is_font_family_name(std::string_view name) { return name.size() == 11 && lower_find(name, "font-family") == 0; }

// The font-family values of a style sheet: every ";"-separated piece whose
// name before its first ":" is font-family in any ASCII case.
void add_style_sheet_families(std::string_view sheet, std::set<std::string>& fonts) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = sheet.find(';', from);
    const std::string_view piece = sheet.substr(from, semi == std::string_view::npos ? semi : semi - from);
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos && is_font_family_name(trim_unicode(piece.substr(0, colon)))) {
      add_families(piece.substr(colon + 1), fonts);
    }
    if (semi == std::string_view::npos) return;
    from = semi + 1;
  }
}

json::JsonValue text_or_null(std::optional<std::string_view> v) { return v ? json::JsonValue(*v) : json::JsonValue(); }

json::JsonValue error_object(std::string message) {
  json::JsonValue out = json::JsonValue::object();
  out.set("error", json::JsonValue(std::move(message)));
  return out;
}

}  // namespace

json::JsonValue get_svg_info_value(std::string_view input) {
  SvgSource source = read_svg_text(input);
  if (source.read_error) return error_object(std::move(*source.read_error));
  auto root = parse_svg_element(source.text);
  if (!root) return error_object(xml_parse_error_text(root.error().message));

  std::vector<XmlElement*> elements;
  walk_ref(*root, elements);
  std::map<std::string, std::uint64_t, std::less<>> counts;
  std::set<std::string> fonts;
  // Style texts are read within a budget of one pass over the tree and a
  // margin: style elements nested in style elements would otherwise make the
  // report quadratic in the nesting. Real documents never come near it.
  std::size_t budget = tree_read_cost(*root) + limits::kStyleRereadCost;
  std::uint64_t images = 0, paths = 0, shapes = 0, texts = 0;
  for (const XmlElement* e : elements) {
    ++counts[e->name];
    images += e->is(ElementKind::kImage);
    paths += e->is(ElementKind::kPath);
    shapes += e->has(kBasicShape);
    texts += e->is(ElementKind::kText) || e->is(ElementKind::kTspan);
    if (auto family = attr_value(*e, "font-family")) add_families(*family, fonts);
    if (auto style = attr_value(*e, "style")) {
      const StyleMap declarations = parse_style(*style);
      if (auto it = declarations.find("font-family"); it != declarations.end()) add_families(it->second, fonts);
    }
    if (e->is(ElementKind::kStyle)) {
      if (auto text = element_text_within(*e, budget)) add_style_sheet_families(*text, fonts);
    }
  }
  json::Object count_members;
  count_members.reserve(counts.size());
  for (const auto& [name, n] : counts) count_members.push_back({name, json::JsonValue(n), {}});
  json::Array font_list;
  font_list.reserve(fonts.size());
  for (const std::string& f : fonts) font_list.emplace_back(f);

  json::JsonValue out = json::JsonValue::object();
  out.set("bytes", json::JsonValue(static_cast<std::uint64_t>(source.text.size())));
  out.set("element_counts", json::JsonValue(std::move(count_members)));
  out.set("elements", json::JsonValue(static_cast<std::uint64_t>(elements.size())));
  out.set("fonts", json::JsonValue(std::move(font_list)));
  out.set("height", text_or_null(attr_value(*root, "height")));
  out.set("images", json::JsonValue(images));
  out.set("paths", json::JsonValue(paths));
  out.set("shapes", json::JsonValue(shapes));
  out.set("source", source.path ? json::JsonValue(*source.path) : json::JsonValue());
  out.set("text", json::JsonValue(texts));
  out.set("viewBox", text_or_null(attr_value(*root, "viewBox")));
  out.set("width", text_or_null(attr_value(*root, "width")));
  return out;
}

}  // namespace lirk::svg
