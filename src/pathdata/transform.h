// Affine matrices, the SVG transform list reader, the mapping of a path
// through a matrix and the conversion of elliptical arcs into cubic curves.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pathdata/path.h"

namespace lirk {

// The factor from degrees to radians.
inline constexpr double kDegToRad = 0.017453292519943295;

// [a, b, c, d, e, f]: (x, y) maps to (a x + c y + e, b x + d y + f).
struct AffineMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static AffineMatrix from_values(const std::array<double, 6>& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
  std::array<double, 6> values() const { return {a, b, c, d, e, f}; }
  // (a x + c y) + e, (b x + d y) + f: each product rounded on its own, the
  // translation added last.
  Point apply(Point p) const { return {(a * p.x + c * p.y) + e, (b * p.x + d * p.y) + f}; }
  friend bool operator==(const AffineMatrix&, const AffineMatrix&) = default;
};

// left x right: applies `right` first, then `left`.
AffineMatrix multiply_affine(const AffineMatrix& left, const AffineMatrix& right);

// The rotation by `degrees` about (cx, cy) of the transform list and the path
// operation "rotate": [c, s, -s, c, cx + (s cy - c cx), cy + (-cy c - cx s)].
AffineMatrix rotation_degrees_about(double degrees, double cx, double cy);

// The rotation by `theta` radians about (cx, cy), worked out in full as the
// product of the translation by (cx, cy), the rotation and the translation by
// (-cx, -cy), so non-finite inputs spread as the full product does.
AffineMatrix rotation_about_point(double theta, double cx, double cy);

// Reads an SVG transform list (matrix, translate, scale, rotate, skewX, skewY)
// into one matrix; an empty text is the identity.
Result<AffineMatrix> parse_transform(std::string_view text);

// The centre form of an SVG arc.
struct ArcCenter {
  double cx = 0, cy = 0;
  double rx = 0, ry = 0;  // after the out-of-range correction
  double phi = 0;         // x-axis rotation, radians
  double theta1 = 0;      // start angle, radians
  double dtheta = 0;      // signed sweep, radians, in (-2 pi, 2 pi)
};

// Endpoint form to centre form. Fails for a zero radius or coinciding ends.
Result<ArcCenter> arc_to_center(int large_arc, int sweep, double x1, double y1, double rx, double ry,
                                double rotation_degrees, double x2, double y2);

// Appends the cubic pieces (1 to 4) of an A segment to `out`, or one L from its
// start to its end when the arc has no centre form. The pieces carry the
// segment's index; the first starts at the segment's start.
Result<void> append_arc_cubics(std::vector<Segment>& out, const Segment& arc);
// The same as a new list.
Result<std::vector<Segment>> arc_to_cubic_segments(const Segment& arc);

// Appends the mapped segment to `out`: an A becomes its cubic pieces (or a
// line), each of them mapped.
Result<void> append_transformed(std::vector<Segment>& out, const Segment& seg, const AffineMatrix& m);
// The same as a new list.
Result<std::vector<Segment>> transformed(const Segment& seg, const AffineMatrix& m);

// Maps the whole path; on failure the path is left as it was. Starts are
// recomputed and indexes renumbered; options and the relative flag stay.
Result<void> transform(PathDataCore& path, const AffineMatrix& m);
// transform on a segment list alone: in place where no arc has to become
// curves.
Result<void> transform_segments(std::vector<Segment>& segments, const AffineMatrix& m);

}  // namespace lirk
