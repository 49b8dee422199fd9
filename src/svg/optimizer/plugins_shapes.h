// Shape conversion, as convertTransform shares it when it bakes a matrix
// into a shape: the step that makes a shape element a path in place, and
// whether a shape's path form draws what the shape draws (the properties in
// effect that tell, a dash pattern and markers; the style sheets that may
// select one and not the other; the geometry a style or a unit may give).
// The path data of a shape is svg/facts/shape_geometry.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "svg/css/cascade.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// The root step of shape conversion: the element itself becomes a path (its
// prefix, namespace, declarations and children stay), loses its geometry
// attributes (kShapeGeometry) and has `d` set to the path data.
void turn_into_path(XmlElement& e, std::string d);

// The properties that decide whether a shape's path form draws what the shape
// draws (a dash pattern, markers); ask for_each_in_effect with these.
inline constexpr std::size_t kShapeDrawingTestCount = 5;
std::span<const PropertyTest, kShapeDrawingTestCount> shape_drawing_tests();

// A document's style sheet text (none when it could not be read) as
// path_form_keeps_drawing asks about it: each answer is worked out once and
// kept for the later shapes of the document. It refers to the text, which
// must outlive it and stay as it is.
class ShapeSheet {
 public:
  explicit ShapeSheet(const std::optional<std::string>& sheets) : sheets_(sheets) {}
  // Whether the sheet may select the element `e` in a way that its path
  // form is not selected: by its type or by path, by an attribute, or by
  // position among elements of a type. True when the text is unknown.
  bool may_select(const XmlElement& e) const;

 private:
  const std::optional<std::string>& sheets_;
  // For the paths, attribute and position test, then each shape type:
  // the answer once it is worked out.
  mutable std::array<std::optional<bool>, 7> known_{};
};

// Whether the path form of the shape element `e` draws exactly what `e`
// draws, given `bits`, what for_each_in_effect found for
// shape_drawing_tests() on `e`, and the document's style sheet. Not when: a
// geometry attribute carries a unit or a percentage, or is no number; the
// style attribute declares a geometry property; a circle or ellipse has a
// dash pattern in effect (its path form starts elsewhere and runs the other
// way); a rect, circle or ellipse has markers in effect (a path takes
// markers, they do not); a style sheet may select the shape or paths by their
// type, by an attribute or by position among elements of a type.
bool path_form_keeps_drawing(const XmlElement& e, std::uint32_t bits, const ShapeSheet& sheets);

}  // namespace lirk::svg
