// Path data for the basic shapes given by their numbers: rectangles (square
// or rounded corners), ellipses and circles, lines and polylines. Each builder
// writes the shape as path data, reads it back and prints it at the caller's
// decimals, absolute and without optimisation options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "pathdata/path.h"

namespace lirk {

Result<std::string> rect_to_path_core(double x, double y, double width, double height, double rx,
                                      std::optional<double> ry, std::uint64_t decimals, bool minify);
Result<std::string> ellipse_to_path_core(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                                         bool minify);

// The forms behind the Python shape functions; failures are value errors.
ValueResult<std::string> rect_to_path(double x, double y, double width, double height, double rx,
                                      std::optional<double> ry, std::uint64_t decimals, bool minify);
ValueResult<std::string> circle_to_path(double cx, double cy, double r, std::uint64_t decimals, bool minify);
ValueResult<std::string> ellipse_to_path(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                                         bool minify);
ValueResult<std::string> line_to_path(double x1, double y1, double x2, double y2, std::uint64_t decimals, bool minify);
// The lines through `points` in turn; no points make the empty text.
ValueResult<std::string> polyline_to_path(std::span<const Point> points, std::uint64_t decimals, bool minify);

}  // namespace lirk
