// Measuring path data: lines and cubic curves made from a path, curve length
// by adaptive subdivision or quadrature, exact bounds from the roots of the derivatives,
// the metrics report and the point at a given length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "json/json.h"
#include "pathdata/path.h"

namespace lirk {

// A value rounded at `decimals` places (halves away from zero), or unchanged
// without a count.
double round_optional(double value, std::optional<std::uint64_t> decimals);
// That value as a JSON float, or null when it is not finite.
json::JsonValue round_json(double value, std::optional<std::uint64_t> decimals);

struct MeasureLine {
  Point p0, p1;
};
struct MeasureCubic {
  Point p0, p1, p2, p3;
};
using MeasureSegment = std::variant<MeasureLine, MeasureCubic>;

struct Bounds {
  double x = 0, y = 0, x2 = 0, y2 = 0;
  // {"cx","cy","height","width","x","x2","y","y2"}, each through round_json.
  json::JsonValue to_json(std::optional<std::uint64_t> decimals) const;
};

// Parses the text and reduces it to lines and cubics.
Result<std::vector<MeasureSegment>> measurable_segments(std::string_view path_data);
// The same for a parsed segment list (starts as recomputed by the parser).
Result<std::vector<MeasureSegment>> measurable_segments_of(const std::vector<Segment>& segments);

// Appends a C segment as a cubic unless it draws nothing at all.
Result<void> append_cubic_segment(std::vector<MeasureSegment>& out, const Segment& seg);

// Length of a cubic within the tolerance (callers pass depth 0): by halving
// it while its control polygon and chord differ by more than the tolerance,
// or by quadrature of its speed where halving would not end soon (sooner at
// tolerances finer than the default, see limits.h) or its rounding could
// matter; fails with
// "Path is too complex to measure at this tolerance" past the work allowed.
Result<double> cubic_length(int depth, Point p0, Point p1, Point p2, Point p3, double tolerance);

// The parameters where the derivative of one coordinate of a cubic is zero.
struct DerivativeRoots {
  int count = 0;
  double t[2] = {0, 0};
};
DerivativeRoots cubic_derivative_roots(double a, double b, double c, double d);

// The bounding box; none for an empty list.
std::optional<Bounds> segments_bounds(const std::vector<MeasureSegment>& segments);

// The tolerance that lengths use: the given one when above 1e-9, else 1e-9.
double length_tolerance(double tolerance);
// Sum of the lengths in list order, starting from -0.0; fails as
// `cubic_length` does when the call's work (a fixed amount a segment) runs
// out.
Result<double> total_length(const std::vector<MeasureSegment>& segments, double tolerance);
// total_length spending one unit of `work` per halving split or quadrature
// interval, with what is left written back; fails with the message of
// `cubic_length` when it runs out. The figure never depends on `work`.
Result<double> total_length_within(const std::vector<MeasureSegment>& segments, double tolerance, std::uint64_t& work);

// Whether the metrics below measure the length or leave it at 0 (its
// subdivision is by far the dearest part, and callers after the bounds alone
// need not pay for it).
enum class PathLength : std::uint8_t { measured, left_at_zero };

// The measures of one path.
struct PathMetrics {
  std::optional<Bounds> bbox;  // none for a path that draws no segment
  double length = 0;
  std::size_t segments = 0;
  // {"bbox": bounds or null, "length": ..., "segments": count}, each number
  // through round_json.
  json::JsonValue to_json(std::optional<std::uint64_t> decimals) const;
};

// The measures of a path text.
Result<PathMetrics> path_metrics(std::string_view path_data, double tolerance,
                                 PathLength measure = PathLength::measured);
// Those measures as JSON.
Result<json::JsonValue> path_metrics_value(std::string_view path_data, std::optional<std::uint64_t> decimals,
                                           double tolerance);

// The compact JSON {"x","y"} of the point at `distance` along the path.
ValueResult<std::string> point_at_length_json(std::string_view path_data, double distance,
                                              std::optional<double> tolerance);

}  // namespace lirk
