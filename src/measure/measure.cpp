// Curve length, bounds, metrics and point at length.
#include "measure/measure.h"

#include <algorithm>
#include <utility>
#include <cmath>

#include "pathdata/number.h"
#include "pathdata/transform.h"

namespace lirk {
namespace {

constexpr double kEps = 1e-9;
constexpr int kMaxDepth = 15;

inline bool same_point(Point a, Point b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }
inline double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
inline Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Point bernstein(const MeasureCubic& c, double t) {
  const double mt = 1 - t;
  const double w0 = mt * mt * mt, w1 = 3 * mt * mt * t, w2 = 3 * mt * t * t, w3 = t * t * t;
  return {w0 * c.p0.x + w1 * c.p1.x + w2 * c.p2.x + w3 * c.p3.x,
          w0 * c.p0.y + w1 * c.p1.y + w2 * c.p2.y + w3 * c.p3.y};
}

// The part of the curve from 0 to t.
MeasureCubic left_part(const MeasureCubic& c, double t) {
  const Point p01 = lerp(c.p0, c.p1, t), p12 = lerp(c.p1, c.p2, t), p23 = lerp(c.p2, c.p3, t);
  const Point p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
  return {c.p0, p01, p012, lerp(p012, p123, t)};
}

// The four points of a cubic, x and y of p0 to p3.
struct CubicPoints {
  double x0, y0, x1, y1, x2, y2, x3, y3;
};

// The splits that one measuring call may still make. A curve far larger than
// the tolerance splits down to the last depth, 2^16 pieces a segment, so a
// path of many such curves would cost minutes; past the budget a piece is
// measured as it stands. The budget allows every segment thousands of
// splits, far more than real curves take, so real paths never reach it.
struct SplitBudget {
  std::uint64_t left;
  static SplitBudget for_segments(std::size_t count) {
    return {std::max<std::uint64_t>(std::uint64_t{1} << 24, std::uint64_t{4096} * count)};
  }
  static SplitBudget unlimited() { return {UINT64_MAX}; }
};

double length_of_piece(int depth, const CubicPoints& c, double tolerance, SplitBudget& budget);

double length_of(const MeasureCubic& c, double tolerance, SplitBudget& budget) {
  return length_of_piece(0, {c.p0.x, c.p0.y, c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y}, tolerance, budget);
}

inline double approx_dist(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}

// The adaptive length: a piece whose control polygon is within `tolerance`
// of its chord is measured as the mean of the two, any other piece as the sum
// of its halves (split at t = 0.5), down to depth 16.
//
// Whether to split is first decided from plain square roots, which are within
// a few units in the last place of the hypot values; only a piece that may end
// the subdivision (or that they cannot judge) pays for hypot. The margin
// covers the difference, so the decision is always the one the hypot values
// give.
double length_of_piece(int depth, const CubicPoints& c, double tolerance, SplitBudget& budget) {
  bool split = false;
  if (depth <= kMaxDepth && budget.left > 0) {
    const double chord = approx_dist(c.x0, c.y0, c.x3, c.y3);
    const double polygon = approx_dist(c.x0, c.y0, c.x1, c.y1) + approx_dist(c.x1, c.y1, c.x2, c.y2) +
                           approx_dist(c.x2, c.y2, c.x3, c.y3);
    split = std::isfinite(polygon) && std::isfinite(chord) &&
            polygon - chord - tolerance > 4e-15 * (polygon + chord);
  }
  if (!split) {
    const double chord = std::hypot(c.x3 - c.x0, c.y3 - c.y0);
    const double polygon = std::hypot(c.x1 - c.x0, c.y1 - c.y0) + std::hypot(c.x2 - c.x1, c.y2 - c.y1) +
                           std::hypot(c.x3 - c.x2, c.y3 - c.y2);
    // A curve with a coordinate that is not finite has no finite length to
    // approach: its first estimate is the result.
    if (depth > kMaxDepth || budget.left == 0 || !std::isfinite(polygon) || polygon - chord <= tolerance) {
      return (chord + polygon) * 0.5;
    }
  }
  --budget.left;
  const double x01 = c.x0 + (c.x1 - c.x0) * 0.5, y01 = c.y0 + (c.y1 - c.y0) * 0.5;
  const double x12 = c.x1 + (c.x2 - c.x1) * 0.5, y12 = c.y1 + (c.y2 - c.y1) * 0.5;
  const double x23 = c.x2 + (c.x3 - c.x2) * 0.5, y23 = c.y2 + (c.y3 - c.y2) * 0.5;
  const double x012 = x01 + (x12 - x01) * 0.5, y012 = y01 + (y12 - y01) * 0.5;
  const double x123 = x12 + (x23 - x12) * 0.5, y123 = y12 + (y23 - y12) * 0.5;
  const double xm = x012 + (x123 - x012) * 0.5, ym = y012 + (y123 - y012) * 0.5;
  const double half = tolerance * 0.5;
  return length_of_piece(depth + 1, {c.x0, c.y0, x01, y01, x012, y012, xm, ym}, half, budget) +
         length_of_piece(depth + 1, {xm, ym, x123, y123, x23, y23, c.x3, c.y3}, half, budget);
}

// Grows the box by one point; a NaN never replaces a number, a number
// replaces a NaN.
struct BoxBuilder {
  Bounds b;
  bool any = false;
  void take(Point p) {
    if (!any) {
      b = {p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    if (p.x < b.x || std::isnan(b.x)) b.x = std::isnan(p.x) ? b.x : p.x;
    if (p.x > b.x2 || std::isnan(b.x2)) b.x2 = std::isnan(p.x) ? b.x2 : p.x;
    if (p.y < b.y || std::isnan(b.y)) b.y = std::isnan(p.y) ? b.y : p.y;
    if (p.y > b.y2 || std::isnan(b.y2)) b.y2 = std::isnan(p.y) ? b.y2 : p.y;
  }
};

ValueErrorCore value_error(const LirkError& e) { return ValueErrorCore{e.message}; }

}  // namespace

json::JsonValue round_json(double value, std::optional<std::uint64_t> decimals) {
  const double v = decimals ? round_to_decimals(value, *decimals) : value;
  if (!std::isfinite(v)) return json::JsonValue(nullptr);
  return json::JsonValue(v);
}

json::JsonValue Bounds::to_json(std::optional<std::uint64_t> decimals) const {
  json::JsonValue out = json::JsonValue::object();
  out.set("cx", round_json((x + x2) * 0.5, decimals));
  out.set("cy", round_json((y + y2) * 0.5, decimals));
  out.set("height", round_json(y2 - y, decimals));
  out.set("width", round_json(x2 - x, decimals));
  out.set("x", round_json(x, decimals));
  out.set("x2", round_json(x2, decimals));
  out.set("y", round_json(y, decimals));
  out.set("y2", round_json(y2, decimals));
  return out;
}

Result<void> append_cubic_segment(std::vector<MeasureSegment>& out, const Segment& seg) {
  const CubicControls* c = seg.cubic();
  if (!c) return fail("Cubic segment controls must be points");
  if (same_point(seg.start, seg.end) && same_point(c->c1, seg.start) && same_point(c->c2, seg.end)) return {};
  out.push_back(MeasureCubic{seg.start, c->c1, c->c2, seg.end});
  return {};
}

Result<std::vector<MeasureSegment>> measurable_segments_of(const std::vector<Segment>& segments) {
  std::size_t arcs = 0;
  for (const Segment& seg : segments) arcs += seg.command == 'A';
  std::vector<MeasureSegment> out;
  out.reserve(segments.size() + 3 * arcs);  // an arc gives at most four curves
  std::vector<Segment> pieces;
  auto line = [&out](const Segment& s) {
    if (!same_point(s.start, s.end)) out.push_back(MeasureLine{s.start, s.end});
  };
  for (const Segment& seg : segments) {
    auto unsupported = [&] {
      return fail(cat("Unsupported segment for measurement: ", std::string_view(&seg.command, 1)));
    };
    switch (seg.command) {
      case 'M':
        break;
      case 'L':
      case 'Z':
        line(seg);
        break;
      case 'C':
        if (!seg.cubic()) return unsupported();
        if (auto r = append_cubic_segment(out, seg); !r) return std::unexpected(r.error());
        break;
      case 'Q': {
        const QuadControls* q = seg.quad();
        if (!q) return unsupported();
        const Point s = seg.start, e = seg.end, k = q->c;
        Segment c = seg;
        c.command = 'C';
        c.controls = CubicControls{{s.x + ((k.x - s.x) + (k.x - s.x)) / 3, s.y + ((k.y - s.y) + (k.y - s.y)) / 3},
                                   {e.x + ((k.x - e.x) + (k.x - e.x)) / 3, e.y + ((k.y - e.y) + (k.y - e.y)) / 3}};
        if (auto r = append_cubic_segment(out, c); !r) return std::unexpected(r.error());
        break;
      }
      case 'A':
        if (!seg.arc()) return unsupported();
        pieces.clear();
        if (auto r = append_arc_cubics(pieces, seg); !r) return std::unexpected(r.error());
        for (const Segment& p : pieces) {
          if (p.command == 'C') {
            if (auto r = append_cubic_segment(out, p); !r) return std::unexpected(r.error());
          } else {
            line(p);
          }
        }
        break;
      default:
        return unsupported();
    }
  }
  return out;
}

Result<std::vector<MeasureSegment>> measurable_segments(std::string_view path_data) {
  auto core = PathDataCore::parse(path_data);
  if (!core) return std::unexpected(core.error());
  return measurable_segments_of(core->segments);
}

double cubic_length(int depth, Point p0, Point p1, Point p2, Point p3, double tolerance) {
  SplitBudget budget = SplitBudget::unlimited();
  return length_of_piece(depth, {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}, tolerance, budget);
}

DerivativeRoots cubic_derivative_roots(double a, double b, double c, double d) {
  const double qa = 3 * (-a + 3 * b - 3 * c + d);
  const double qb = 6 * (a - 2 * b + c);
  const double qc = 3 * b - 3 * a;
  DerivativeRoots r;
  if (std::fabs(qa) < 1e-12) {
    if (std::fabs(qb) < 1e-12) return r;
    r.count = 1;
    r.t[0] = -qc / qb;
    return r;
  }
  const double disc = qb * qb - qc * 4 * qa;
  if (disc < 0) return r;
  const double s = std::sqrt(disc);
  r.count = 2;
  r.t[0] = (-qb - s) / (2 * qa);
  r.t[1] = (s - qb) / (2 * qa);
  return r;
}

std::optional<Bounds> segments_bounds(const std::vector<MeasureSegment>& segments) {
  BoxBuilder box;
  for (const MeasureSegment& seg : segments) {
    if (const MeasureLine* l = std::get_if<MeasureLine>(&seg)) {
      box.take(l->p0);
      box.take(l->p1);
      continue;
    }
    const MeasureCubic& c = std::get<MeasureCubic>(seg);
    double ts[6] = {0, 1};
    int n = 2;
    for (const DerivativeRoots& r : {cubic_derivative_roots(c.p0.x, c.p1.x, c.p2.x, c.p3.x),
                                     cubic_derivative_roots(c.p0.y, c.p1.y, c.p2.y, c.p3.y)}) {
      for (int i = 0; i < r.count; ++i) {
        if (r.t[i] > 0 && r.t[i] < 1) ts[n++] = r.t[i];
      }
    }
    for (int i = 1; i < n; ++i) {  // insertion sort of at most six values
      for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
    }
    double last = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && std::fabs(ts[i] - last) < 1e-12) continue;
      last = ts[i];
      box.take(bernstein(c, ts[i]));
    }
  }
  if (!box.any) return std::nullopt;
  return box.b;
}

double length_tolerance(double tolerance) { return tolerance > kEps ? tolerance : kEps; }

double total_length(const std::vector<MeasureSegment>& segments, double tolerance) {
  const double tol = length_tolerance(tolerance);
  SplitBudget budget = SplitBudget::for_segments(segments.size());
  double sum = -0.0;
  for (const MeasureSegment& seg : segments) {
    if (const MeasureLine* l = std::get_if<MeasureLine>(&seg)) {
      sum += dist(l->p0, l->p1);
    } else {
      sum += length_of(std::get<MeasureCubic>(seg), tol, budget);
    }
  }
  return sum;
}

Result<json::JsonValue> path_metrics_value(std::string_view path_data, std::optional<std::uint64_t> decimals,
                                           double tolerance, bool measure_length) {
  auto segs = measurable_segments(path_data);
  if (!segs) return std::unexpected(segs.error());
  const auto bounds = segments_bounds(*segs);
  json::JsonValue out = json::JsonValue::object();
  out.set("bbox", bounds ? bounds->to_json(decimals) : json::JsonValue(nullptr));
  out.set("length", round_json(measure_length ? total_length(*segs, tolerance) : 0.0, decimals));
  out.set("segments", json::JsonValue(static_cast<std::uint64_t>(segs->size())));
  return out;
}

ValueResult<std::string> point_at_length_json(std::string_view path_data, double distance,
                                              std::optional<double> tolerance) {
  auto segs = measurable_segments(path_data);
  if (!segs) return std::unexpected(value_error(segs.error()));
  if (segs->empty()) return std::unexpected(ValueErrorCore{"Path contains no drawable segments"});
  const double tol = length_tolerance(tolerance.value_or(0.01));
  auto text = [](Point p) {
    json::JsonValue out = json::JsonValue::object();
    out.set("x", round_json(p.x, std::nullopt));
    out.set("y", round_json(p.y, std::nullopt));
    return json::to_compact(out);
  };
  SplitBudget budget = SplitBudget::for_segments(segs->size());
  const MeasureSegment& first = segs->front();
  if (!(distance > 0)) {
    return text(std::holds_alternative<MeasureLine>(first) ? std::get<MeasureLine>(first).p0
                                                           : std::get<MeasureCubic>(first).p0);
  }
  double d = distance;
  for (const MeasureSegment& seg : *segs) {
    if (const MeasureLine* l = std::get_if<MeasureLine>(&seg)) {
      const double len = dist(l->p0, l->p1);
      if (len < d) {
        d -= len;
        continue;
      }
      if (len == 0) return text(l->p1);
      const double u = std::clamp(d / len, 0.0, 1.0);
      return text({l->p0.x + u * (l->p1.x - l->p0.x), l->p0.y + u * (l->p1.y - l->p0.y)});
    }
    const MeasureCubic& c = std::get<MeasureCubic>(seg);
    const double len = length_of(c, tol, budget);
    if (len < d) {
      d -= len;
      continue;
    }
    double fine = tol / 10;
    if (fine <= 1e-6) fine = 1e-6;
    // The search stays within one segment: its splits are bounded already.
    SplitBudget fine_budget = SplitBudget::unlimited();
    if (length_of(c, fine, fine_budget) == 0) return text(c.p3);
    double lo = 0, hi = 1;
    for (int round = 0; round < 32; ++round) {
      const double m = (lo + hi) / 2;
      if (length_of(left_part(c, m), fine, fine_budget) < d) lo = m;
      else hi = m;
    }
    return text(bernstein(c, (lo + hi) / 2));
  }
  const MeasureSegment& last = segs->back();
  return text(std::holds_alternative<MeasureLine>(last) ? std::get<MeasureLine>(last).p1
                                                        : std::get<MeasureCubic>(last).p3);
}

}  // namespace lirk
