// Curve length, bounds, metrics and point at length.
#include "measure/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/limits.h"
#include "base/number.h"
#include "pathdata/transform.h"

namespace lirk {
namespace {

constexpr double kEps = 1e-9;

inline bool same_point(Point a, Point b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }
inline double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
inline Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Point bernstein(const MeasureCubic& c, double t) {
  const double mt = 1 - t;
  const double w0 = mt * mt * mt, w1 = 3 * mt * mt * t, w2 = 3 * mt * t * t, w3 = t * t * t;
  return {w0 * c.p0.x + w1 * c.p1.x + w2 * c.p2.x + w3 * c.p3.x, w0 * c.p0.y + w1 * c.p1.y + w2 * c.p2.y + w3 * c.p3.y};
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

CubicPoints points_of(const MeasureCubic& c) {
  return {c.p0.x, c.p0.y, c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y};
}

// The pieces of work one measuring call may still do.
struct LengthWork {
  std::uint64_t left;
  // The splits the halving rule may make on one curve before the curve is
  // measured by quadrature: set by the call's tolerance.
  std::uint64_t halving_splits;
  bool exhausted = false;

  static LengthWork for_segments(std::uint64_t count, double tolerance) {
    return {count > UINT64_MAX / limits::kLengthWorkPerSegment ? UINT64_MAX : count * limits::kLengthWorkPerSegment,
            halving_allowance(tolerance)};
  }
  static std::uint64_t halving_allowance(double tolerance) {
    return tolerance >= limits::kHalvingFullTolerance ? limits::kHalvingSplits : limits::kHalvingSplitsFine;
  }
  bool take(std::uint64_t pieces) {
    if (exhausted || pieces > left) {
      exhausted = true;
      return false;
    }
    left -= pieces;
    return true;
  }
};

constexpr std::string_view kTooComplex = "Path is too complex to measure at this tolerance";

// The state of the halving rule on one curve: the splits it may still make,
// and whether it gave up (a piece could not end within depth 16 or within
// the splits allowed).
struct Halving {
  std::uint64_t splits_left;
  bool gave_up = false;
};

inline double approx_dist(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}

// The halving rule: a piece whose control polygon is within `tolerance` of its
// chord is measured as the mean of the two, any other piece as the sum of its
// halves (split at t = 0.5) with half the tolerance each. The curve's length
// lies between chord and polygon, so every piece is within half its tolerance
// and the sum within half the curve's. A piece that would still split past
// depth 16, or past the curve's split allowance, ends the rule without a
// result (`gave_up`): the curve is then measured by quadrature.
//
// Whether to split is first decided from plain square roots, which are within
// a few units in the last place of the hypot values; only a piece that may end
// the subdivision (or that they cannot judge) pays for hypot. The margin
// covers the difference, so the decision is always the one the hypot values
// give.
double halving_length(int depth, const CubicPoints& c, double tolerance, Halving& h) {
  if (h.gave_up) return 0;
  bool split = false;
  if (depth <= limits::kMaxHalvingDepth) {
    const double chord = approx_dist(c.x0, c.y0, c.x3, c.y3);
    const double polygon = approx_dist(c.x0, c.y0, c.x1, c.y1) + approx_dist(c.x1, c.y1, c.x2, c.y2) +
                           approx_dist(c.x2, c.y2, c.x3, c.y3);
    split = std::isfinite(polygon) && std::isfinite(chord) && polygon - chord - tolerance > 4e-15 * (polygon + chord);
  }
  if (!split) {
    const double chord = std::hypot(c.x3 - c.x0, c.y3 - c.y0);
    const double polygon = std::hypot(c.x1 - c.x0, c.y1 - c.y0) + std::hypot(c.x2 - c.x1, c.y2 - c.y1) +
                           std::hypot(c.x3 - c.x2, c.y3 - c.y2);
    // A curve with a coordinate that is not finite has no finite length to
    // approach: its first estimate is the result.
    if (!std::isfinite(polygon) || polygon - chord <= tolerance) return (chord + polygon) * 0.5;
    if (depth > limits::kMaxHalvingDepth) {
      h.gave_up = true;
      return 0;
    }
  }
  if (h.splits_left == 0) {
    h.gave_up = true;
    return 0;
  }
  --h.splits_left;
  const double x01 = c.x0 + (c.x1 - c.x0) * 0.5, y01 = c.y0 + (c.y1 - c.y0) * 0.5;
  const double x12 = c.x1 + (c.x2 - c.x1) * 0.5, y12 = c.y1 + (c.y2 - c.y1) * 0.5;
  const double x23 = c.x2 + (c.x3 - c.x2) * 0.5, y23 = c.y2 + (c.y3 - c.y2) * 0.5;
  const double x012 = x01 + (x12 - x01) * 0.5, y012 = y01 + (y12 - y01) * 0.5;
  const double x123 = x12 + (x23 - x12) * 0.5, y123 = y12 + (y23 - y12) * 0.5;
  const double xm = x012 + (x123 - x012) * 0.5, ym = y012 + (y123 - y012) * 0.5;
  const double half = tolerance * 0.5;
  return halving_length(depth + 1, {c.x0, c.y0, x01, y01, x012, y012, xm, ym}, half, h) +
         halving_length(depth + 1, {xm, ym, x123, y123, x23, y23, c.x3, c.y3}, half, h);
}

// Eight-point Gauss-Legendre nodes on [0, 1] and their weights.
constexpr double kGaussNodes[8] = {0.019855071751231884, 0.10166676129318664, 0.2372337950418355, 0.4082826787521751,
                                   0.591717321247825,    0.7627662049581645,  0.8983332387068134, 0.9801449282487681};
constexpr double kGaussWeights[8] = {0.05061426814518813, 0.11119051722668724, 0.15685332293894363,
                                     0.181341891689181,   0.181341891689181,   0.15685332293894363,
                                     0.11119051722668724, 0.05061426814518813};
// The rounding noise of an eight-point sum and of the speeds it adds, as a
// share of the values involved.
constexpr double kQuadratureNoise = 64 * 2.220446049250313e-16;

// The length of a curve as the integral of its speed |B'(t)| over [0, 1], by
// adaptive Gauss-Legendre quadrature: an interval's estimate is compared with
// the sum of its halves' and accepted (as that sum) when they agree within the
// interval's share of the tolerance, else each half is treated the same way.
//
// B'(t) / 3 is the quadratic Bezier curve W(t) of the control differences d0,
// d1, d2; they are scaled by a power of two (exactly) so that neither huge nor
// tiny coordinates overflow or underflow in the squares. Read as a complex
// number, x + iy, W is a quadratic in t, and the speed |W(t)| is smooth except
// near the (complex) roots of W and their mirror images: a real root is a cusp
// (or a turn back along a straight curve), where the speed has a kink; a root
// just off the real line rounds that kink within its distance from the line.
// The estimate cannot see a feature narrower than the nodes' spacing, so
// the curve is cut at each root's real part, and an interval closer to a root
// than its own width is bisected further (whatever its estimate) unless the
// speed near that root can add no more than the interval's tolerance.
class Quadrature {
 public:
  Quadrature(const CubicPoints& c, LengthWork& work) : work_(work) {
    d_[0] = {c.x1 - c.x0, c.y1 - c.y0};
    d_[1] = {c.x2 - c.x1, c.y2 - c.y1};
    d_[2] = {c.x3 - c.x2, c.y3 - c.y2};
    double largest = 0;
    for (const Point& d : d_) largest = std::max({largest, std::fabs(d.x), std::fabs(d.y)});
    exponent_ = largest > 0 ? std::ilogb(largest) : 0;
    for (Point& d : d_) d = {std::ldexp(d.x, -exponent_), std::ldexp(d.y, -exponent_)};
    find_roots();
  }

  // The length within `tolerance` (or within the rounding noise of the sum
  // where that is larger); none when the call's work ran out.
  std::optional<double> length(double tolerance) {
    double cuts[4] = {0, 0, 0, 1};
    int n = 1;
    for (int i = 0; i < roots_; ++i) {
      if (root_[i].t > 0 && root_[i].t < 1) cuts[n++] = root_[i].t;
    }
    if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    cuts[n++] = 1;
    double polygon = 0;
    for (const Point& d : d_) polygon += std::hypot(d.x, d.y);
    noise_ = kQuadratureNoise * polygon;
    const double scaled_tolerance = std::ldexp(tolerance / 3, -exponent_);
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = cuts[i], b = cuts[i + 1];
      if (!(b > a)) continue;
      sum += refine(a, b, gauss(a, b), scaled_tolerance * (b - a), 0);
    }
    if (work_.exhausted) return std::nullopt;
    return std::ldexp(3 * sum, exponent_);
  }

 private:
  // A root of W: its real part, its distance from the real line and a bound
  // on what the speed within a few such distances of it can add to a length.
  struct Root {
    double t, off, reach;
  };

  void find_roots() {
    using C = std::complex<double>;
    const C w0(d_[0].x, d_[0].y), w1(d_[1].x, d_[1].y), w2(d_[2].x, d_[2].y);
    const C qa = w0 - 2.0 * w1 + w2, qb = 2.0 * (w1 - w0), qc = w0;
    C found[2];
    int count = 0;
    if (qa == C(0)) {
      if (qb != C(0)) found[count++] = -qc / qb;
    } else {
      // The root of larger size first, the other from the product of the
      // two, which keeps both accurate when qb is large.
      C s = std::sqrt(qb * qb - 4.0 * qa * qc);
      if (std::real(std::conj(qb) * s) < 0) s = -s;
      const C q = -0.5 * (qb + s);
      if (q != C(0)) {
        found[count++] = q / qa;
        found[count++] = qc / q;
      } else {
        found[count++] = C(0);  // qb and qc are zero: a double root at 0
      }
    }
    for (int i = 0; i < count; ++i) {
      const C r = found[i];
      if (!std::isfinite(r.real()) || !std::isfinite(r.imag())) continue;
      const double off = std::fabs(r.imag());
      // Within 2 * off of r, |W| is at most |W'(r)| 2 off + |W''| (2 off)^2 / 2,
      // and what the quadrature can miss there is below 64 * off times that.
      const double slope = std::abs(2.0 * qa * r + qb), bend = 2 * std::abs(qa);
      root_[roots_++] = {r.real(), off, 64 * off * (slope * 2 * off + bend * 2 * off * off)};
    }
  }

  double speed(double t) const {
    const Point a = lerp(d_[0], d_[1], t), b = lerp(d_[1], d_[2], t);
    const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
    return std::sqrt(x * x + y * y);
  }

  double gauss(double a, double b) const {
    const double w = b - a;
    double sum = 0;
    for (int i = 0; i < 8; ++i) sum += kGaussWeights[i] * speed(a + w * kGaussNodes[i]);
    return sum * w;
  }

  // Whether a root lies closer to [a, b] than its width while the speed near
  // it could still matter at `allowed`.
  bool near_root(double a, double b, double allowed) const {
    for (int i = 0; i < roots_; ++i) {
      const Root& r = root_[i];
      if (!(r.reach > allowed)) continue;
      const double along = std::max({a - r.t, r.t - b, 0.0});
      if (along * along + r.off * r.off < (b - a) * (b - a)) return true;
    }
    return false;
  }

  double refine(double a, double b, double whole, double tolerance, int depth) {
    if (!work_.take(1)) return 0;
    const double m = a + (b - a) * 0.5;
    const double left = gauss(a, m), right = gauss(m, b), halves = left + right;
    if (depth >= limits::kMaxQuadratureDepth || !(m > a && m < b)) return halves;
    const double allowed = std::max(tolerance, kQuadratureNoise * std::fabs(halves) + noise_ * (b - a));
    // A NaN estimate is taken as it stands rather than bisected to the end.
    if (!(std::fabs(halves - whole) > allowed) && !near_root(a, b, allowed)) return halves;
    return refine(a, m, left, tolerance * 0.5, depth + 1) + refine(m, b, right, tolerance * 0.5, depth + 1);
  }

  Point d_[3];
  int exponent_ = 0;
  double noise_ = 0;
  Root root_[2];
  int roots_ = 0;
  LengthWork& work_;
};

// The halving rule splits the curve's own coordinates, so the points of each
// piece carry the rounding of its de Casteljau steps, and its estimate may be
// off by up to about this share of the largest coordinate. Near the origin
// that is nothing; a small curve far from it (1e15 away, say) could end the
// halving with a figure far from its length.
constexpr double kHalvingRounding = 1024 * 2.220446049250313e-16;

// The length of a cubic from `depth` within `tolerance`: by the halving rule
// where it ends within its allowance of splits, else by quadrature (which
// works on the exact control differences). The allowance is smaller where the
// rounding of that many pieces could exceed half the tolerance. None when the
// call's work ran out.
std::optional<double> piece_length(int depth, const CubicPoints& c, double tolerance, LengthWork& work) {
  const double largest = std::max({std::fabs(c.x0), std::fabs(c.y0), std::fabs(c.x1), std::fabs(c.y1), std::fabs(c.x2),
                                   std::fabs(c.y2), std::fabs(c.x3), std::fabs(c.y3)});
  const double pieces = tolerance * 0.5 / (kHalvingRounding * largest);
  std::uint64_t allowed = work.halving_splits;
  if (pieces < static_cast<double>(allowed + 1)) {
    allowed = pieces >= 1 ? static_cast<std::uint64_t>(pieces) - 1 : 0;
  }
  Halving h{allowed};
  const double halved = halving_length(depth, c, tolerance, h);
  if (!work.take(allowed - h.splits_left)) return std::nullopt;
  if (!h.gave_up) return halved;
  return Quadrature(c, work).length(tolerance);
}

Result<double> length_of(const MeasureCubic& c, double tolerance, LengthWork& work) {
  const auto length = piece_length(0, points_of(c), tolerance, work);
  if (!length) return fail(kTooComplex);
  return *length;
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

double round_optional(double value, std::optional<std::uint64_t> decimals) {
  return decimals ? round_to_decimals(value, *decimals) : value;
}

json::JsonValue round_json(double value, std::optional<std::uint64_t> decimals) {
  const double v = round_optional(value, decimals);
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
      case 'M': break;
      case 'L':
      case 'Z': line(seg); break;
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
      default: return unsupported();
    }
  }
  return out;
}

Result<std::vector<MeasureSegment>> measurable_segments(std::string_view path_data) {
  auto core = PathDataCore::parse(path_data);
  if (!core) return std::unexpected(core.error());
  return measurable_segments_of(core->segments);
}

Result<double> cubic_length(int depth, Point p0, Point p1, Point p2, Point p3, double tolerance) {
  LengthWork work = LengthWork::for_segments(1, tolerance);
  const auto length = piece_length(depth, points_of({p0, p1, p2, p3}), tolerance, work);
  if (!length) return fail(kTooComplex);
  return *length;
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

Result<double> total_length_within(const std::vector<MeasureSegment>& segments, double tolerance, std::uint64_t& work) {
  const double tol = length_tolerance(tolerance);
  LengthWork left{work, LengthWork::halving_allowance(tol)};
  double sum = -0.0;
  for (const MeasureSegment& seg : segments) {
    if (const MeasureLine* l = std::get_if<MeasureLine>(&seg)) {
      sum += dist(l->p0, l->p1);
    } else {
      auto length = length_of(std::get<MeasureCubic>(seg), tol, left);
      if (!length) return std::unexpected(length.error());
      sum += *length;
    }
  }
  work = left.left;
  return sum;
}

Result<double> total_length(const std::vector<MeasureSegment>& segments, double tolerance) {
  std::uint64_t work = LengthWork::for_segments(segments.size(), 0).left;
  return total_length_within(segments, tolerance, work);
}

json::JsonValue PathMetrics::to_json(std::optional<std::uint64_t> decimals) const {
  json::JsonValue out = json::JsonValue::object();
  out.set("bbox", bbox ? bbox->to_json(decimals) : json::JsonValue(nullptr));
  out.set("length", round_json(length, decimals));
  out.set("segments", json::JsonValue(static_cast<std::uint64_t>(segments)));
  return out;
}

Result<PathMetrics> path_metrics(std::string_view path_data, double tolerance, PathLength measure) {
  auto segs = measurable_segments(path_data);
  if (!segs) return std::unexpected(segs.error());
  PathMetrics out;
  if (measure == PathLength::measured) {
    auto total = total_length(*segs, tolerance);
    if (!total) return std::unexpected(total.error());
    out.length = *total;
  }
  out.bbox = segments_bounds(*segs);
  out.segments = segs->size();
  return out;
}

Result<json::JsonValue> path_metrics_value(std::string_view path_data, std::optional<std::uint64_t> decimals,
                                           double tolerance) {
  auto metrics = path_metrics(path_data, tolerance);
  if (!metrics) return std::unexpected(metrics.error());
  return metrics->to_json(decimals);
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
  const MeasureSegment& first = segs->front();
  if (!(distance > 0)) {
    return text(std::holds_alternative<MeasureLine>(first) ? std::get<MeasureLine>(first).p0
                                                           : std::get<MeasureCubic>(first).p0);
  }
  // The walk measures each segment once at most; the search within the
  // segment that holds the point measures it (and parts of it) again.
  LengthWork work = LengthWork::for_segments(segs->size() + limits::kPointSearchMeasures, tol);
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
    const auto len = length_of(c, tol, work);
    if (!len) return std::unexpected(value_error(len.error()));
    if (*len < d) {
      d -= *len;
      continue;
    }
    double fine = tol / 10;
    if (fine <= 1e-6) fine = 1e-6;
    const auto whole = length_of(c, fine, work);
    if (!whole) return std::unexpected(value_error(whole.error()));
    if (*whole == 0) return text(c.p3);
    double lo = 0, hi = 1;
    for (int round = 0; round < 32; ++round) {
      const double m = (lo + hi) / 2;
      const auto part = length_of(left_part(c, m), fine, work);
      if (!part) return std::unexpected(value_error(part.error()));
      if (*part < d) lo = m;
      else hi = m;
    }
    return text(bernstein(c, (lo + hi) / 2));
  }
  const MeasureSegment& last = segs->back();
  return text(std::holds_alternative<MeasureLine>(last) ? std::get<MeasureLine>(last).p1
                                                        : std::get<MeasureCubic>(last).p3);
}

}  // namespace lirk
