// Path data of the basic shape elements (rect, circle, ellipse, line,
// polyline, polygon) from their geometry attributes, shared by shape
// conversion, transform flattening and the metrics report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "svg/xml/element.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// The decimals a shape is printed with when none are given.
inline constexpr std::uint64_t kShapeDecimals = 4;

// The path data of a shape element at `decimals` (4 when absent), or none for
// any other element or for geometry that gives no usable path. Only the
// element's name and attributes are read. Never fails.
std::optional<std::string> shape_to_path_d(const XmlElement& e, std::optional<std::uint64_t> decimals);

}  // namespace lirk::svg
