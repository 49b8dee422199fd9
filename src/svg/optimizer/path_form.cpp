// Whether a shape's path form keeps its drawing.
#include "svg/optimizer/path_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "base/number.h"
#include "base/unicode.h"
#include "svg/css/cascade.h"
#include "svg/css/scanner.h"
#include "svg/css/sheets.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

constexpr std::array<PropertyTest, kShapeDrawingTestCount> kShapeDrawingTests{{
    {.name = "stroke-dasharray", .inherited = true, .holds = value_not_none},
    {.name = "marker", .inherited = true, .holds = value_not_none},
    {.name = "marker-start", .inherited = true, .holds = value_not_none},
    {.name = "marker-mid", .inherited = true, .holds = value_not_none},
    {.name = "marker-end", .inherited = true, .holds = value_not_none},
}};
constexpr std::uint32_t kDashBit = 1;
constexpr std::uint32_t kMarkerBits = 0b11110;

// The geometry properties a style attribute could give a shape.
constexpr std::array<std::string_view, 13> kGeometryProperties{"x",  "y", "x1", "y1", "x2",    "y2",    "cx",
                                                               "cy", "r", "rx", "ry", "width", "height"};

// Whether `name` is one of kGeometryProperties: all of them are at most six
// bytes long and begin with one of x, y, c, r, w and h.
bool is_geometry_property(std::string_view name) {
  if (name.empty() || name.size() > 6) return false;
  switch (name[0]) {
    case 'x':
    case 'y':
    case 'c':
    case 'r':
    case 'w':
    case 'h': break;
    default: return false;
  }
  return std::find(kGeometryProperties.begin(), kGeometryProperties.end(), name) != kGeometryProperties.end();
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

std::span<const PropertyTest, kShapeDrawingTestCount> shape_drawing_tests() { return kShapeDrawingTests; }

bool ShapeSheet::may_select(const XmlElement& e) const {
  if (!sheets_) return true;
  const std::string_view sheet = *sheets_;
  auto known = [&](std::size_t slot, auto&& ask) {
    if (known_[slot] == 0) known_[slot] = ask() ? 2 : 1;
    return known_[slot] == 2;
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
    if (is_geometry_property(a.name) && !user_units(a.value)) return false;
  }
  // The names of a style once resolved are those of its declarations, less
  // the parts of a later shorthand; no geometry property is such a part, so
  // each declaration's name is asked about where it stands.
  if (const std::optional<std::string_view> style = attr_value(e, "style")) {
    bool geometry = false;
    for_each_style_piece(*style, [&](std::string_view piece, std::size_t colon) {
      if (colon != std::string_view::npos && is_geometry_property(trim_unicode(piece.substr(0, colon)))) {
        geometry = true;
      }
      return !geometry;
    });
    if (geometry) return false;
  }
  const bool round = e.is(ElementKind::kCircle) || e.is(ElementKind::kEllipse);
  if (round && (bits & kDashBit)) return false;
  // The path form takes markers that the shape does not.
  if (!e.has(kMarkable) && (bits & kMarkerBits)) return false;
  return !sheets.may_select(e);
}

}  // namespace lirk::svg
