// Curve output: a chain of pixels in user units, simplified by
// Ramer-Douglas-Peucker and written as a polyline or as Catmull-Rom curves.
#include <algorithm>
#include <cmath>

#include "base/number.h"
#include "centerline/centerline.h"

namespace lirk::centerline {

// Inverts the raster mapping `(x - min_x) * scale + pad` at the pixel's center (`col + 0.5`). With
// pad 8, scale 2 and min_x 10, column 8 gives (8.5 - 8) / 2 + 10 = 10.25.
Point pixel_to_user(Pixel p, const RasterContext& ctx) {
  const double pad = static_cast<double>(ctx.pad);
  return {(static_cast<double>(p.col) + 0.5 - pad) / ctx.scale + ctx.min_x,
          (static_cast<double>(p.row) + 0.5 - pad) / ctx.scale + ctx.min_y};
}

std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance) {
  // A budget of UINT64_MAX, so the result is dereferenced without a check.
  std::uint64_t unlimited = UINT64_MAX;
  return *simplify_points_within(points, tolerance, unlimited);
}

// Every range examined charges its inner point count to `budget`. The budget is taken by
// reference, so one budget can bound the work of several calls. Fewer than three points, or a
// zero, negative or NaN tolerance, returns the points unchanged and charges nothing.
Result<std::vector<Point>> simplify_points_within(const std::vector<Point>& points, double tolerance,
                                                  std::uint64_t& budget) {
  if (points.size() < 3 || !(tolerance > 0)) return points;
  // Ramer-Douglas-Peucker with an explicit stack of index ranges: a range
  // keeps its farthest inner point when that lies beyond the tolerance, and
  // both halves are then simplified in turn.
  std::vector<std::uint8_t> keep(points.size(), 0);
  // The two ends are always kept, so the output has at least two points.
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [lo, hi] = stack.back();
    stack.pop_back();
    if (hi - lo < 2) continue;
    // The check comes before the subtraction, so `budget` never wraps below zero. On failure it
    // keeps its value.
    if (hi - lo - 1 > budget) return fail("Centerline simplification exceeds its work limit");
    budget -= hi - lo - 1;
    const Point a = points[lo], b = points[hi];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double best = -1;
    std::size_t at = lo + 1;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const Point p = points[i];
      double d;
      // Equal ends (for example a chain that closes on itself) leave no segment, so the distance
      // is taken to the end point.
      if (len2 != 0) {
        // The projection is clamped, so points beyond the segment measure to its nearer end. With
        // a=(0,0), b=(2,0) and p=(3,1), t is 1.5, clamps to 1, and d = hypot(1,1) ≈ 1.414.
        double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
        t = std::clamp(t, 0.0, 1.0);
        d = std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
      } else {
        d = std::hypot(p.x - a.x, p.y - a.y);
      }
      // The first inner point always seeds `best`, and later points replace it only when strictly
      // farther, so ties keep the earliest index.
      if (i == lo + 1 || d > best) {
        best = d;
        at = i;
      }
    }
    if (best > tolerance) {
      keep[at] = 1;
      // Marks are kept per index, so the order in which the halves are popped does not change the
      // result.
      stack.push_back({at, hi});
      stack.push_back({lo, at});
    }
  }
  std::vector<Point> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

namespace {

void put_pair(std::string& out, double x, double y, std::uint64_t decimals) {
  append_number(out, x, decimals, kKeepLeadingZero);
  out += ' ';
  append_number(out, y, decimals, kKeepLeadingZero);
}

}  // namespace

// Writes the command letter directly before its numbers, as in "M1 2 L3 4".
std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += i == 0 ? 'M' : 'L';
    put_pair(out, points[i].x, points[i].y, decimals);
  }
  return out;
}

// Each Catmull-Rom span p1→p2 becomes a cubic with controls p1 + (p2 - p0)/6 and p2 - (p3 - p1)/6,
// and the end points are repeated as their own neighbours. For (0,0),(6,0),(6,6) the first span
// has p0 = p1 = (0,0) and gives controls (1,0) and (5,-1). The function reads points[0], so it
// needs at least one point.
std::string serialize_catmull_rom(const std::vector<Point>& points, std::uint64_t decimals) {
  const std::size_t n = points.size();
  std::string out = "M";
  put_pair(out, points[0].x, points[0].y, decimals);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Point p0 = points[i == 0 ? 0 : i - 1];
    const Point p1 = points[i];
    const Point p2 = points[i + 1];
    const Point p3 = points[i + 2 > n - 1 ? n - 1 : i + 2];
    out += " C";
    put_pair(out, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, decimals);
    out += ' ';
    put_pair(out, p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6, decimals);
    out += ' ';
    put_pair(out, p2.x, p2.y, decimals);
  }
  return out;
}

std::optional<std::string> chain_path_data(const Chain& chain, const RasterContext& ctx,
                                           const CenterlineOptionsCore& options) {
  std::uint64_t unlimited = UINT64_MAX;
  return *chain_path_data_within(chain, ctx, options, unlimited);
}

// A negative simplify value is clamped to 0, which leaves the points as they are. Fewer than two
// points left gives an empty optional, which callers skip. Exactly two points always become a
// straight polyline.
Result<std::optional<std::string>> chain_path_data_within(const Chain& chain, const RasterContext& ctx,
                                                          const CenterlineOptionsCore& options, std::uint64_t& budget) {
  std::vector<Point> points;
  points.reserve(chain.size());
  for (Pixel p : chain) points.push_back(pixel_to_user(p, ctx));
  auto simple = simplify_points_within(points, std::fmax(options.simplify, 0.0), budget);
  if (!simple) return std::unexpected(simple.error());
  points = std::move(*simple);
  if (points.size() < 2) return std::optional<std::string>();
  if (options.polyline || points.size() == 2) return serialize_polyline(points, options.decimals);
  return serialize_catmull_rom(points, options.decimals);
}

}  // namespace lirk::centerline
