// Affine matrices, transform lists, path mapping and arc conversion.
#include "pathdata/transform.h"

#include <cmath>

#include "base/ascii.h"
#include "base/limits.h"
#include "pathdata/tokens.h"

namespace lirk {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kArcEps = 1e-9;

// The matrix of one transform of the list.
Result<AffineMatrix> transform_of(std::string_view name, const std::vector<double>& n) {
  if (name == "matrix") {
    if (n.size() != 6) return fail("matrix() transform requires 6 values");
    return AffineMatrix{n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  if (name == "translate") {
    if (n.empty()) return fail("translate() transform requires at least 1 value");
    return AffineMatrix{1, 0, 0, 1, n[0], n.size() > 1 ? n[1] : 0.0};
  }
  if (name == "scale") {
    if (n.empty()) return fail("scale() transform requires at least 1 value");
    return AffineMatrix{n[0], 0, 0, n.size() > 1 ? n[1] : n[0], 0, 0};
  }
  if (name == "rotate") {
    if (n.size() == 1) {
      const double r = n[0] * kDegToRad;
      const double s = std::sin(r), c = std::cos(r);
      return AffineMatrix{c, s, -s, c, 0, 0};
    }
    if (n.size() == 3) return rotation_degrees_about(n[0], n[1], n[2]);
    return fail("rotate() transform requires 1 or 3 values");
  }
  if (name == "skewX") {
    if (n.size() != 1) return fail("skewX() transform requires 1 value");
    return AffineMatrix{1, 0, std::tan(n[0] * kDegToRad), 1, 0, 0};
  }
  if (name == "skewY") {
    if (n.size() != 1) return fail("skewY() transform requires 1 value");
    return AffineMatrix{1, std::tan(n[0] * kDegToRad), 0, 1, 0, 0};
  }
  return fail(cat("Unsupported transform: ", name));
}

// The point of the arc's ellipse at angle t, and its derivative.
struct Ellipse {
  double cx, cy, rx, ry, cos_phi, sin_phi;
  Point at(double t) const {
    const double ct = std::cos(t), st = std::sin(t);
    return {cx + rx * cos_phi * ct - ry * sin_phi * st, cy + rx * sin_phi * ct + ry * cos_phi * st};
  }
  Point tangent(double t) const {
    const double ct = std::cos(t), st = std::sin(t);
    return {-rx * cos_phi * st - ry * sin_phi * ct, -rx * sin_phi * st + ry * cos_phi * ct};
  }
};

Segment line_segment(Point from, Point to, std::size_t index) {
  Segment s;
  s.command = 'L';
  s.start = from;
  s.end = to;
  s.index = index;
  return s;
}

}  // namespace

AffineMatrix multiply_affine(const AffineMatrix& l, const AffineMatrix& r) {
  return {l.a * r.a + l.c * r.b, l.b * r.a + l.d * r.b,         l.a * r.c + l.c * r.d,
          l.b * r.c + l.d * r.d, (l.a * r.e + l.c * r.f) + l.e, (l.b * r.e + l.d * r.f) + l.f};
}

AffineMatrix rotation_degrees_about(double degrees, double cx, double cy) {
  const double r = degrees * kDegToRad;
  const double s = std::sin(r), c = std::cos(r);
  return {c, s, -s, c, cx + (s * cy - cx * c), cy + (-cy * c - cx * s)};
}

AffineMatrix rotation_about_point(double theta, double cx, double cy) {
  const double s = std::sin(theta), c = std::cos(theta);
  const AffineMatrix rot{c, s, -s, c, 0.0, 0.0};
  const AffineMatrix to_centre{1.0, 0.0, 0.0, 1.0, cx, cy};
  const AffineMatrix from_centre{1.0, 0.0, 0.0, 1.0, -cx, -cy};
  return multiply_affine(to_centre, multiply_affine(rot, from_centre));
}

Result<AffineMatrix> parse_transform(std::string_view text) {
  AffineMatrix total;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && (is_css_space(text[i]) || text[i] == ',')) ++i;
    if (i >= n) return total;
    const std::size_t name_from = i;
    while (i < n && is_ascii_letter(text[i])) ++i;
    const std::string_view name = text.substr(name_from, i - name_from);
    if (name.empty()) return total;  // anything else ends the list
    while (i < n && is_css_space(text[i])) ++i;
    if (i >= n || text[i] != '(') return fail(cat("Unsupported transform: ", name));
    ++i;
    const std::size_t close = text.find(')', i);
    const std::string_view args = text.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i);
    auto m = transform_of(name, numbers_in_text(args));
    if (!m) return std::unexpected(m.error());
    total = multiply_affine(total, *m);
    if (close == std::string_view::npos) return total;
    i = close + 1;
  }
}

Result<ArcCenter> arc_to_center(int large_arc, int sweep, double x1, double y1, double rx, double ry,
                                double rotation_degrees, double x2, double y2) {
  if (rx == 0 || ry == 0 || (std::fabs(x1 - x2) <= kArcEps && std::fabs(y1 - y2) <= kArcEps))
    return fail("Degenerate arc cannot be center-parameterized");
  const double phi = std::fmod(rotation_degrees, 360.0) * kDegToRad;
  const double s = std::sin(phi), c = std::cos(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double xp = c * dx + s * dy;
  const double yp = -s * dx + c * dy;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double lambda = (xp * xp) / (rx * rx) + (yp * yp) / (ry * ry);
  if (lambda > 1) {
    const double k = std::sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  const double a = rx * rx * (yp * yp);
  const double b = ry * ry * (xp * xp);
  double coef = 0;
  if (a + b != 0) {
    double q = (rx * rx * (ry * ry) - a - b) / (a + b);
    if (q <= 0) q = 0;
    coef = std::sqrt(q);
    if (large_arc == sweep) coef = -coef;
  }
  const double cxp = coef * rx * yp / ry;
  const double cyp = coef * (-ry * xp / rx);
  ArcCenter out;
  out.cx = (x1 + x2) / 2 + (c * cxp - s * cyp);
  out.cy = (y1 + y2) / 2 + c * cyp + s * cxp;
  out.rx = rx;
  out.ry = ry;
  out.phi = phi;
  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  out.theta1 = std::atan2(uy, ux);
  double dtheta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (sweep == 0 && dtheta > 0) dtheta -= kTwoPi;
  if (sweep == 1 && dtheta < 0) dtheta += kTwoPi;
  out.dtheta = dtheta;
  return out;
}

namespace {

// 1 to 4 pieces of at most a quarter turn each; a sweep that is not a number
// gives one piece.
int quarter_pieces(double dtheta) {
  const double quarters = std::ceil(std::fabs(dtheta) / kHalfPi);
  return quarters >= 4 ? 4 : (quarters >= 2 ? static_cast<int>(quarters) : 1);
}

bool finite_point(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The cubic pieces of an arc whose radii dwarf its chord, worked out from
// the chord rather than from the centre. From the centre every point is the
// difference of two numbers as large as the radius, whose rounding is as
// large as the radius times the float's precision: past a radius of about
// 1e15 times the chord the pieces drift visibly (radii of 1e20 over a chord
// of 1.4 gave controls at 8192), and past 1e77 the squares of the radii
// overflow. Here the ellipse is made a circle (turned by -rotation, its y
// scaled by rx / ry) with the start at the origin; a piece of sweep 2b
// between points P and Q has the controls P + turn(Q - P, -b) / (3 cos^2(b/2))
// and Q - turn(Q - P, b) / (3 cos^2(b/2)) (turns signed by the sweep), the
// same cubic as the centre form gives, with no number larger than the
// drawing's own. Only the pieces' inner ends need the centre, and only a
// sweep past a quarter turn has them, where the drawing is as large as the
// radius. False, with nothing added, where the result itself is beyond the
// float range.
bool append_chord_cubics(std::vector<Segment>& out, const Segment& seg, const ArcControls& arc) {
  const double phi = std::fmod(arc.x_axis_rotation, 360.0) * kDegToRad;
  const double s = std::sin(phi), c = std::cos(phi);
  const double squash = std::fabs(arc.rx) / std::fabs(arc.ry);  // circle y per ellipse y
  auto to_circle = [&](Point v) { return Point{c * v.x + s * v.y, (-s * v.x + c * v.y) * squash}; };
  auto from_circle = [&](Point v) {
    const double y = v.y / squash;
    return Point{c * v.x - s * y, s * v.x + c * y};
  };
  auto turn = [](Point v, double a) {
    const double ca = std::cos(a), sa = std::sin(a);
    return Point{ca * v.x - sa * v.y, sa * v.x + ca * v.y};
  };
  const Point chord = to_circle({seg.end.x - seg.start.x, seg.end.y - seg.start.y});
  const double length = std::hypot(chord.x, chord.y);
  double radius = std::fabs(arc.rx);
  double ratio = length / 2 / radius;  // sine of half the short sweep
  if (!(ratio < 1)) {
    ratio = 1;
    radius = length / 2;
  }
  const double half = std::asin(ratio);
  const double sign = arc.sweep ? 1.0 : -1.0;
  const double dtheta = sign * (arc.large_arc ? kTwoPi - 2 * half : 2 * half);
  const int pieces = quarter_pieces(dtheta);
  const double step = dtheta / pieces;
  // The centre, beside the chord's midpoint: on the side the arc turns
  // towards for the short sweep, the other for the long one.
  const double off = sign * (arc.large_arc ? -1.0 : 1.0) * radius * std::sqrt((1 - ratio) * (1 + ratio)) / length;
  const Point centre{chord.x / 2 - off * chord.y, chord.y / 2 + off * chord.x};
  const double theta0 = std::atan2(-centre.y, -centre.x);
  const double b = step / 2;
  const double reach = 1 / (3 * std::cos(b / 2) * std::cos(b / 2));
  const std::size_t first = out.size();
  Point from{0, 0};
  for (int i = 0; i < pieces; ++i) {
    const double t = theta0 + (i + 1) * step;
    const Point to = i + 1 == pieces ? chord : Point{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
    const Point d{to.x - from.x, to.y - from.y};
    const Point lead = turn(d, -b), trail = turn(d, b);
    auto back = [&](Point v) {
      const Point u = from_circle(v);
      return Point{seg.start.x + u.x, seg.start.y + u.y};
    };
    Segment piece;
    piece.command = 'C';
    piece.controls = CubicControls{back({from.x + reach * lead.x, from.y + reach * lead.y}),
                                   back({to.x - reach * trail.x, to.y - reach * trail.y})};
    piece.start = i == 0 ? seg.start : out.back().end;
    piece.end = i + 1 == pieces ? seg.end : back(to);
    piece.index = seg.index;
    const CubicControls& k = *piece.cubic();
    if (!finite_point(k.c1) || !finite_point(k.c2) || !finite_point(piece.end)) {
      out.resize(first);
      return false;
    }
    out.push_back(piece);
    from = to;
  }
  return true;
}

}  // namespace

Result<void> append_arc_cubics(std::vector<Segment>& out, const Segment& seg) {
  const ArcControls* arc = seg.arc();
  if (!arc) return fail("arc_to_cubic_segments requires an A segment");
  auto centre = arc_to_center(arc->large_arc, arc->sweep, seg.start.x, seg.start.y, arc->rx, arc->ry,
                              arc->x_axis_rotation, seg.end.x, seg.end.y);
  if (!centre) {
    out.push_back(line_segment(seg.start, seg.end, seg.index));
    return {};
  }
  const ArcCenter& ac = *centre;
  // The centre form, unless the radii dwarf the chord (or overflow on the
  // way): then the chord form, which keeps its digits.
  const double chord = std::hypot(seg.end.x - seg.start.x, seg.end.y - seg.start.y);
  if (!(std::max(ac.rx, ac.ry) <= limits::kArcCentreFormReach * chord) || !std::isfinite(ac.cx) ||
      !std::isfinite(ac.cy) || !std::isfinite(ac.dtheta)) {
    if (append_chord_cubics(out, seg, *arc)) return {};
  }
  const int pieces = quarter_pieces(ac.dtheta);
  const double step = ac.dtheta / pieces;
  const Ellipse el{ac.cx, ac.cy, ac.rx, ac.ry, std::cos(ac.phi), std::sin(ac.phi)};
  Point from = seg.start;
  for (int i = 0; i < pieces; ++i) {
    const double ta = ac.theta1 + i * step;
    const double tb = ta + step;
    const double k = 1.3333333333333333 * std::tan((tb - ta) / 4);
    const Point pa = el.at(ta), da = el.tangent(ta);
    const Point pb = el.at(tb), db = el.tangent(tb);
    Segment piece;
    piece.command = 'C';
    piece.controls = CubicControls{{pa.x + k * da.x, pa.y + k * da.y}, {pb.x - k * db.x, pb.y - k * db.y}};
    piece.start = from;
    piece.end = i + 1 == pieces ? seg.end : pb;
    piece.index = seg.index;
    from = piece.end;
    out.push_back(piece);
  }
  return {};
}

Result<std::vector<Segment>> arc_to_cubic_segments(const Segment& seg) {
  std::vector<Segment> out;
  if (auto r = append_arc_cubics(out, seg); !r) return std::unexpected(r.error());
  return out;
}

Result<void> append_transformed(std::vector<Segment>& out, const Segment& seg, const AffineMatrix& m) {
  auto unsupported = [&] {
    return fail(cat("Unsupported segment for transform: ", std::string_view(&seg.command, 1)));
  };
  Segment s = seg;
  switch (seg.command) {
    case 'C': {
      const CubicControls* c = seg.cubic();
      if (!c) return unsupported();
      s.controls = CubicControls{m.apply(c->c1), m.apply(c->c2)};
      break;
    }
    case 'Q': {
      const QuadControls* q = seg.quad();
      if (!q) return unsupported();
      s.controls = QuadControls{m.apply(q->c)};
      break;
    }
    case 'A': {
      if (!seg.arc()) return unsupported();
      const std::size_t from = out.size();
      if (auto r = append_arc_cubics(out, seg); !r) return r;
      for (std::size_t i = from; i < out.size(); ++i) {
        Segment& p = out[i];
        if (const CubicControls* c = p.cubic()) p.controls = CubicControls{m.apply(c->c1), m.apply(c->c2)};
        p.start = m.apply(p.start);
        p.end = m.apply(p.end);
      }
      return {};
    }
    default: break;
  }
  s.start = m.apply(seg.start);
  s.end = m.apply(seg.end);
  out.push_back(s);
  return {};
}

Result<std::vector<Segment>> transformed(const Segment& seg, const AffineMatrix& m) {
  std::vector<Segment> out;
  if (auto r = append_transformed(out, seg, m); !r) return std::unexpected(r.error());
  return out;
}

Result<void> transform_segments(std::vector<Segment>& segments, const AffineMatrix& m) {
  std::size_t arcs = 0;
  bool plain = true;  // every segment's controls are those of its command
  for (const Segment& seg : segments) {
    arcs += seg.command == 'A';
    plain &= seg.command == 'C'   ? seg.cubic() != nullptr
             : seg.command == 'Q' ? seg.quad() != nullptr
             : seg.command == 'A' ? seg.arc() != nullptr
                                  : true;
  }
  if (arcs == 0 && plain) {
    // Each segment maps to one in its own place, as append_transformed maps it.
    for (Segment& s : segments) {
      if (s.command == 'C') {
        CubicControls& c = std::get<CubicControls>(s.controls);
        c = CubicControls{m.apply(c.c1), m.apply(c.c2)};
      } else if (s.command == 'Q') {
        QuadControls& q = std::get<QuadControls>(s.controls);
        q = QuadControls{m.apply(q.c)};
      }
      s.start = m.apply(s.start);
      s.end = m.apply(s.end);
    }
    recompute_and_renumber(segments);
    return {};
  }
  std::vector<Segment> out;
  out.reserve(segments.size() + 3 * arcs);  // an arc gives at most four curves
  for (const Segment& seg : segments) {
    if (auto r = append_transformed(out, seg, m); !r) return r;
  }
  recompute_and_renumber(out);
  segments = std::move(out);
  return {};
}

Result<void> transform(PathDataCore& path, const AffineMatrix& m) { return transform_segments(path.segments, m); }

}  // namespace lirk
