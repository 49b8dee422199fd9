// Shape elements to path data.
#include "svg/facts/shape_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/number.h"
#include "base/unicode.h"
#include "pathdata/optimize.h"
#include "pathdata/path.h"
#include "pathdata/shapes.h"
#include "pathdata/tokens.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// The first number of an attribute's text, if it has one.
std::optional<double> attr_number(const XmlElement& e, std::string_view name) {
  const auto text = attr_value(e, name);
  if (!text) return std::nullopt;
  std::size_t i = 0;
  Token t;
  while (next_token(*text, i, t)) {
    if (is_letter_token(t)) continue;
    if (auto v = parse_number_text(t)) return v;
  }
  return std::nullopt;
}

double number_or(const XmlElement& e, std::string_view name, double fallback) {
  return attr_number(e, name).value_or(fallback);
}

// The segments the path reader makes of absolute commands, made from the
// numbers themselves: a number written in its shortest form reads back as
// that very number, so this is the reading of such a text without writing
// it. A number that is not finite would be written as no number the reader
// takes, so then there are no segments at all.
class Segments {
 public:
  Segments& move(Point p) {
    add('M', NoControls{}, p, p);
    cur_ = sub_ = p;
    return *this;
  }
  Segments& line(Point p) {
    add('L', NoControls{}, cur_, p);
    cur_ = p;
    return *this;
  }
  // With no rotation.
  Segments& arc(double rx, double ry, std::int32_t large_arc, std::int32_t sweep, Point p) {
    finite_ = finite_ && std::isfinite(rx) && std::isfinite(ry);
    ArcControls a;
    a.large_arc = large_arc;
    a.sweep = sweep;
    a.rx = std::fabs(rx);
    a.ry = std::fabs(ry);
    add('A', a, cur_, p);
    cur_ = p;
    return *this;
  }
  Segments& close() {
    add('Z', NoControls{}, cur_, sub_);
    cur_ = sub_;
    return *this;
  }
  // The segments printed absolute at `decimals`, without options.
  std::optional<std::string> printed(std::uint64_t decimals) const {
    if (!finite_) return std::nullopt;
    return serialize_path(segments_, decimals, kMinified, kAbsolute, PathFlags{});
  }
  // The segments optimized with `flags`, then printed absolute at `decimals`.
  std::optional<std::string> optimized(std::uint64_t decimals, PathFlags flags) {
    if (!finite_ || !optimize_segments(segments_, flags)) return std::nullopt;
    return serialize_path(segments_, decimals, kMinified, kAbsolute, flags);
  }

 private:
  void add(char command, SegmentControls controls, Point start, Point end) {
    finite_ = finite_ && std::isfinite(end.x) && std::isfinite(end.y);
    segments_.push_back(make_segment(command, controls, start, end, segments_.size()));
  }
  std::vector<Segment> segments_;
  Point cur_, sub_;
  bool finite_ = true;
};

// The value that `v` printed at `decimals` reads back as. Where the printer
// counts in whole units of the last place, the text is the exact decimal
// n / 10^decimals, and one division of the two exact numbers gives the
// nearest float to it, as the reader does; other values are printed and read.
// Against printing and reading every number, callgrind inside optimize_svg
// (one pass of the default preset) counts 0.1% fewer instructions over half
// of Tango and 0.2% over Adwaita with a quarter of Breeze.
double as_printed(double v, std::uint64_t decimals) {
  if (const std::optional<std::int64_t> n = printed_units(v, decimals)) {
    return static_cast<double>(*n) / detail::kPow10[decimals];
  }
  return parse_number_text(fmt_number(v, decimals, kKeepLeadingZero)).value_or(v);
}

// The path data of a rectangle without rounded corners: its four corners as
// they read back once printed at the precision, closed with the closing
// profile. These are the segments that reading the printed corners gives, so
// the text is the same without printing and reading it.
std::optional<std::string> corners_d(double x, double y, double w, double h, std::uint64_t decimals) {
  const double x2 = w + x, y2 = h + y;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x2) || !std::isfinite(y2)) return std::nullopt;
  const double left = as_printed(x, decimals), top = as_printed(y, decimals);
  const double right = as_printed(x2, decimals), bottom = as_printed(y2, decimals);
  Segments corners;
  corners.move({left, top}).line({right, top}).line({right, bottom}).line({left, bottom}).close();
  static const Result<PathFlags> closed = parse_optimize_flags("closed");
  if (!closed) return std::nullopt;
  return corners.optimized(decimals, *closed);
}

std::optional<std::string> rect_d(const XmlElement& e, std::uint64_t decimals) {
  const auto w = attr_number(e, "width");
  const auto h = attr_number(e, "height");
  if (!w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
  const double x = number_or(e, "x", 0), y = number_or(e, "y", 0);
  const auto rx_attr = attr_number(e, "rx");
  const auto ry_attr = attr_number(e, "ry");
  double rx = rx_attr ? *rx_attr : ry_attr.value_or(0);
  double ry = ry_attr ? *ry_attr : rx;
  // A negative radius is left to the renderer; one beyond half the side is
  // drawn as half the side, so the path must use that too.
  if (rx < 0 || ry < 0) return std::nullopt;
  rx = std::min(rx, *w / 2);
  ry = std::min(ry, *h / 2);
  if (rx == 0 && ry == 0) {
    return corners_d(x, y, *w, *h, decimals);
  }
  const double right = x + *w, bottom = y + *h;
  // Each corner is a quarter arc between two printed points; written with
  // radii that are the distances of those points (rather than the radii
  // rounded on their own), its centre is the corner of the two sides, and
  // the arc meets both.
  double left_rx = rx, right_rx = rx, top_ry = ry, bottom_ry = ry;
  auto printed_span = [&](double from, double to, double& out) {
    const std::optional<std::int64_t> a = printed_units(from, decimals), b = printed_units(to, decimals);
    if (a && b) out = static_cast<double>(*b - *a) / detail::kPow10[decimals];
  };
  printed_span(x, x + rx, left_rx);
  printed_span(right - rx, right, right_rx);
  printed_span(y, y + ry, top_ry);
  printed_span(bottom - ry, bottom, bottom_ry);
  Segments b;
  b.move({x + rx, y}).line({right - rx, y});
  b.arc(right_rx, top_ry, 0, 1, {right, y + ry}).line({right, bottom - ry});
  b.arc(right_rx, bottom_ry, 0, 1, {right - rx, bottom}).line({x + rx, bottom});
  b.arc(left_rx, bottom_ry, 0, 1, {x, bottom - ry}).line({x, y + ry});
  b.arc(left_rx, top_ry, 0, 1, {x + rx, y}).close();
  return b.printed(decimals);
}

// Two half arcs from the leftmost point to the rightmost and back.
//
// Each number is printed rounded, and a half arc whose horizontal radius is
// printed larger than half the distance of its printed ends is no half arc:
// its centre leaves the line between them, far more than the rounding moved
// anything (the shape grows taller than wide). A radius too small for its
// ends is scaled up by a renderer to exactly half their distance, which keeps
// the centre on that line. So the ends are rounded first and the horizontal
// radius is written as printed where that is no larger than half their
// distance, else as the largest number at the decimals that is not; the
// vertical radius follows it in proportion. Where half the distance is half
// a unit of the last place, the radius takes one more decimal.
std::optional<std::string> ellipse_d(double cx, double cy, double rx, double ry, std::uint64_t decimals) {
  const double left = cx - rx, right = cx + rx;
  double arc_rx = rx;
  bool fitted = false;
  std::uint64_t places = decimals;
  const std::optional<std::int64_t> l = printed_units(left, decimals), r = printed_units(right, decimals),
                                    radius = printed_units(rx, decimals);
  if (l && r && radius) {
    // In units of the last place, where the printer counts exactly.
    const std::int64_t span = *r - *l;
    if (span > 0 && 2 * *radius > span) {
      const double unit = 1 / detail::kPow10[decimals];
      fitted = true;
      if (span >= 2) {
        arc_rx = static_cast<double>(span / 2) * unit;
      } else {
        arc_rx = 0.5 * unit;
        places = decimals + 1;
      }
    }
  }
  // Beyond exact counting (16 decimals or more, or numbers that large) the
  // rounding is below the float's own precision, and the numbers are left as
  // they are.
  Segments b;
  if (!fitted) {
    b.move({left, cy}).arc(rx, ry, 1, 0, {right, cy}).arc(rx, ry, 1, 0, {left, cy}).close();
    return b.printed(decimals);
  }
  // rx == ry keeps a circle's radii equal.
  const double arc_ry = rx == ry ? arc_rx : as_printed(ry * (arc_rx / rx), places);
  // At one more decimal every other number is written as at `decimals`.
  const Point from{as_printed(left, decimals), as_printed(cy, decimals)};
  const Point to{as_printed(right, decimals), from.y};
  b.move(from).arc(arc_rx, arc_ry, 1, 0, to).arc(arc_rx, arc_ry, 1, 0, from).close();
  return b.printed(places);
}

// A polyline's points make an open path, a polygon's a closed one.
enum class Outline : std::uint8_t { kOpen, kClosed };

std::optional<std::string> points_d(const XmlElement& e, Outline outline, std::uint64_t decimals) {
  const std::vector<double> n = numbers_in_text(attr_value(e, "points").value_or(""));
  if (n.size() < 2) return std::nullopt;
  Segments b;
  b.move({n[0], n[1]});
  for (std::size_t i = 2; i + 1 < n.size(); i += 2) b.line({n[i], n[i + 1]});
  if (outline == Outline::kClosed) b.close();
  return b.printed(decimals);
}

}  // namespace

std::optional<std::string> shape_to_path_d(const XmlElement& e, std::optional<std::uint64_t> decimals) {
  const std::uint64_t p = decimals.value_or(kShapeDecimals);
  switch (e.kind) {
    case ElementKind::kRect: return rect_d(e, p);
    case ElementKind::kCircle: {
      const auto r = attr_number(e, "r");
      if (!r || !(*r > 0)) return std::nullopt;
      return ellipse_d(number_or(e, "cx", 0), number_or(e, "cy", 0), *r, *r, p);
    }
    case ElementKind::kEllipse: {
      const double rx = number_or(e, "rx", 0);
      const auto ry = attr_number(e, "ry");
      if (!ry || !(rx > 0) || !(*ry > 0)) return std::nullopt;
      return ellipse_d(number_or(e, "cx", 0), number_or(e, "cy", 0), rx, *ry, p);
    }
    case ElementKind::kLine: {
      Segments b;
      b.move({number_or(e, "x1", 0), number_or(e, "y1", 0)}).line({number_or(e, "x2", 0), number_or(e, "y2", 0)});
      return b.printed(p);
    }
    case ElementKind::kPolyline: return points_d(e, Outline::kOpen, p);
    case ElementKind::kPolygon: return points_d(e, Outline::kClosed, p);
    default: return std::nullopt;
  }
}

}  // namespace lirk::svg
