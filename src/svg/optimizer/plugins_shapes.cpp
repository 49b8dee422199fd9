// Shape conversion: rect, circle, ellipse, line, polyline and polygon
// elements become path elements.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "svg/css/cascade.h"
#include "svg/css/sheets.h"
#include "svg/facts/shape_geometry.h"
#include "svg/optimizer/path_form.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"

namespace lirk::svg::handlers {

namespace {

bool is_geometry_attribute(const XmlAttribute& a) {
  return std::find(SHAPE_GEOMETRY_ATTRIBUTES.begin(), SHAPE_GEOMETRY_ATTRIBUTES.end(), a.name) !=
         SHAPE_GEOMETRY_ATTRIBUTES.end();
}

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
                                                 [](const XmlAttribute& a) { return !is_geometry_attribute(a); })));
  for (XmlAttribute& a : e.attributes) {
    if (is_geometry_attribute(a)) continue;
    if (a.name.find(':') != std::string::npos) path.namespaces = e.namespaces;
    path.attributes.push_back(std::move(a));
  }
  path.set_attr("d", std::move(d));
  path.children = std::move(e.children);
  return path;
}

}  // namespace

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

}  // namespace lirk::svg::handlers
