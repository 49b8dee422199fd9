// Shape conversion: rect, circle, ellipse, line, polyline and polygon
// elements become path elements where their path form draws what they draw.
// The path data comes from svg/facts/shape_geometry.h; the rest is here: the
// root step, the new path elements, and the tests of a path form that
// convertTransform asks too.
#include "svg/optimizer/plugins_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/number.h"
#include "base/unicode.h"
#include "svg/css/cascade.h"
#include "svg/css/scanner.h"
#include "svg/css/sheets.h"
#include "svg/facts/shape_geometry.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// ---- The path elements -----------------------------------------------------

// Whether a shape loses the attribute when it becomes a path.
bool is_shape_geometry(const XmlAttribute& a) { return name_has_trait(a.name, kShapeGeometry); }

// A new path element in the place of the shape `e`: no prefix, namespace or
// declarations of its own, the shape's other attributes in their order, then
// d, and the shape's children. Only when an attribute of another namespace
// (inkscape:label) comes along does it keep the bindings in force at the
// shape, which that prefix may need.
XmlElement path_from_shape(XmlElement& e, std::string d) {
  XmlElement path(ElementKind::kPath);
  // The element is kept for the document's life: room for exactly the
  // attributes it keeps and d (a rect's four geometry slots were 256 bytes).
  path.attributes.reserve(
      1 + static_cast<std::size_t>(std::count_if(e.attributes.begin(), e.attributes.end(),
                                                 [](const XmlAttribute& a) { return !is_shape_geometry(a); })));
  for (XmlAttribute& a : e.attributes) {
    if (is_shape_geometry(a)) continue;
    if (a.name.find(':') != std::string::npos) path.namespaces = e.namespaces;
    path.attributes.push_back(std::move(a));
  }
  path.set_attr("d", std::move(d));
  path.children = std::move(e.children);
  return path;
}

// ---- Whether a path form draws what the shape draws ------------------------

// What path_form_keeps_drawing reads a test's bit as.
enum class Drawing : std::uint8_t { kDash, kMarker };

constexpr PropertyRow<Drawing> kShapeDrawingRows[] = {
    {Drawing::kDash, {AttributeId::kStrokeDasharray, value_not_none}},
    {Drawing::kMarker, {AttributeId::kMarker, value_not_none}},
    {Drawing::kMarker, {AttributeId::kMarkerStart, value_not_none}},
    {Drawing::kMarker, {AttributeId::kMarkerMid, value_not_none}},
    {Drawing::kMarker, {AttributeId::kMarkerEnd, value_not_none}},
};
constexpr std::array<PropertyTest, kShapeDrawingTestCount> kShapeDrawingTests = tests_of(kShapeDrawingRows);
constexpr std::uint32_t kDashBits = bits_of(kShapeDrawingRows, Drawing::kDash);
constexpr std::uint32_t kMarkerBits = bits_of(kShapeDrawingRows, Drawing::kMarker);

// Whether `name` is geometry of one length; most names are told by their
// size.
bool is_geometry_length(std::string_view name) {
  static constexpr std::uint64_t kSizes = sizes_with(kGeometryLength);
  return size_among(kSizes, name) && name_has_trait(name, kGeometryLength);
}

// A length in user units: a finite number, optionally followed by px.
bool user_units(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
  if (text.ends_with("px")) text.remove_suffix(2);
  const std::optional<double> v = parse_number_text(text);
  return v && std::isfinite(*v);
}

}  // namespace

void turn_into_path(XmlElement& e, std::string d) {
  e.rename(ElementKind::kPath);
  std::erase_if(e.attributes, is_shape_geometry);
  e.set_attr("d", std::move(d));
  // The geometry's slots would stay with the path for the document's life
  // (three of a rect's four, 192 bytes).
  e.attributes.shrink_to_fit();
}

std::span<const PropertyTest, kShapeDrawingTestCount> shape_drawing_tests() { return kShapeDrawingTests; }

bool ShapeSheet::may_select(const XmlElement& e) const {
  if (!sheets_) return true;
  const std::string_view sheet = *sheets_;
  auto known = [&](std::size_t slot, auto&& ask) {
    if (!known_[slot]) known_[slot] = ask();
    return *known_[slot];
  };
  const bool any = known(0, [&] {
    return sheet_may_name_type(sheet, element_name(ElementKind::kPath)) || lower_find(sheet, "of-type") ||
           sheet.find('[') != std::string_view::npos;
  });
  if (any) return true;
  // Each basic shape's answer has a slot of its own.
  static_assert(1 + count_with(kBasicShape) == std::tuple_size_v<decltype(known_)>);
  const std::size_t rank = trait_rank(e.kind, kBasicShape);
  if (rank == count_with(kBasicShape)) return sheet_may_name_type(sheet, e.name);
  return known(1 + rank, [&] { return sheet_may_name_type(sheet, e.name); });
}

bool path_form_keeps_drawing(const XmlElement& e, std::uint32_t bits, const ShapeSheet& sheets) {
  for (const XmlAttribute& a : e.attributes) {
    if (is_geometry_length(a.name) && !user_units(a.value)) return false;
  }
  // The names of a style once resolved are those of its declarations, less
  // the parts of a later shorthand; no geometry property is such a part, so
  // each declaration's name is asked about where it stands.
  if (const std::optional<std::string_view> style = attr_value(e, "style")) {
    bool geometry = false;
    for_each_style_piece(*style, [&](std::string_view piece, std::size_t colon) {
      if (colon != std::string_view::npos && is_geometry_length(css_trim(piece.substr(0, colon)))) {
        geometry = true;
      }
      return !geometry;
    });
    if (geometry) return false;
  }
  const bool round = e.is(ElementKind::kCircle) || e.is(ElementKind::kEllipse);
  if (round && (bits & kDashBits)) return false;
  // The path form takes markers that the shape does not.
  if (!e.has(kMarkable) && (bits & kMarkerBits)) return false;
  return !sheets.may_select(e);
}

namespace handlers {

bool convert_shape_to_path(XmlElement& root, const PluginArgs& args) {
  bool changed = false;
  // What decides whether a path form draws the same, read from the document
  // as it came when the first shape asks.
  std::optional<std::string> sheets;
  const ShapeSheet shape_sheet(sheets);
  std::unordered_map<const XmlElement*, std::uint32_t> bits;
  bool read = false;
  auto path_d = [&](const XmlElement& e) -> std::optional<std::string> {
    // Most elements are no shape: told by name before anything is read.
    if (!e.has(kBasicShape)) return std::nullopt;
    auto d = shape_to_path_d(e, args.float_precision);
    if (!d) return d;
    if (!read) {
      sheets = style_sheets_text(root);
      // Only shapes ask, so only they and their ancestors are read.
      for_each_in_effect(
          root, shape_drawing_tests(), sheets, [](XmlElement& x, bool) { return x.has(kBasicShape); },
          [&](XmlElement& x, const InEffect& in) { bits.emplace(&x, in.bits); });
      read = true;
    }
    if (!path_form_keeps_drawing(e, bits.at(&e), shape_sheet)) return std::nullopt;
    return d;
  };
  if (auto d = path_d(root)) {
    turn_into_path(root, std::move(*d));
    changed = true;
  }
  // The deepest shapes first: an element's children are converted after all
  // of their own descendants.
  walk_post_mut(root, [&](XmlElement& e) {
    for (XmlNode& n : e.children) {
      XmlElement* c = n.element();
      if (!c) continue;
      auto d = path_d(*c);
      if (!d) continue;
      n.value = path_from_shape(*c, std::move(*d));
      changed = true;
    }
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
