// Reading an outline's path data into polylines, and filling them on the
// pixel grid by the even-odd rule.
#include <algorithm>
#include <cmath>
#include <limits>

#include "centerline/centerline.h"
#include "pathdata/transform.h"

namespace lirk::centerline {

namespace {

std::uint64_t sample_count(double length, std::uint64_t cap, std::uint64_t hard_cap) {
  return std::min(std::max<std::uint64_t>(std::min(saturating_count(std::ceil(length / 8)), cap), 4), hard_cap);
}

// Samples each segment into polylines as the path reader makes it: a move
// starts a new point list, lines and closes add their end, curves and arcs
// their samples.
class OutlineBuilder final : public SegmentSink {
 public:
  explicit OutlineBuilder(std::uint64_t curve_samples) : samples_(curve_samples) {}

  void add(const Segment& s) override {
    switch (s.command) {
      case 'M':
        if (!points_.empty()) outline_.push_back(std::move(points_));
        points_.clear();
        add(s.end);
        break;
      case 'C':
        if (const CubicControls* c = s.cubic()) cubic(s.start, c->c1, c->c2, s.end);
        break;
      case 'Q':
        if (const QuadControls* q = s.quad()) quadratic(s.start, q->c, s.end);
        break;
      case 'A':
        if (const ArcControls* a = s.arc()) arc(*a, s.start, s.end);
        break;
      default:  // L, and Z, whose end is the subpath's start
        add(s.end);
        break;
    }
  }

  // The outline read so far; the builder is left empty.
  Outline take() {
    if (!points_.empty()) outline_.push_back(std::move(points_));
    return std::move(outline_);
  }

 private:
  void add(Point p) { append_flat_point(points_, p.x, p.y); }

  void cubic(Point p0, Point c1, Point c2, Point p3) {
    const double len = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                       std::hypot(p3.x - c2.x, p3.y - c2.y);
    const std::uint64_t n = sample_count(len, samples_, limits::kMaxCurveSamples);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(n);
      const double u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      append_flat_point(points_, a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y);
    }
  }

  void quadratic(Point p0, Point c, Point p1) {
    const double len = std::hypot(c.x - p0.x, c.y - p0.y) + std::hypot(p1.x - c.x, p1.y - c.y);
    const std::uint64_t n = sample_count(len, samples_, limits::kMaxCurveSamples);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(n);
      const double u = 1 - t;
      const double a = u * u, b = 2 * u * t, d = t * t;
      append_flat_point(points_, a * p0.x + b * c.x + d * p1.x, a * p0.y + b * c.y + d * p1.y);
    }
  }

  // An arc without a center form (zero radius, or ends that meet) is its end point.
  void arc(const ArcControls& a, Point from, Point end) {
    auto center = arc_to_center(a.large_arc, a.sweep, from.x, from.y, a.rx, a.ry, a.x_axis_rotation, end.x, end.y);
    if (!center) {
      add(end);
      return;
    }
    const ArcCenter& c = *center;
    const std::uint64_t cap = samples_ > std::numeric_limits<std::uint64_t>::max() / 4
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : samples_ * 4;
    const std::uint64_t m = sample_count(std::fabs(c.dtheta) * std::max(c.rx, c.ry), cap, limits::kMaxArcSamples);
    const double cp = std::cos(c.phi), sp = std::sin(c.phi);
    for (std::uint64_t i = 1; i <= m; ++i) {
      const double ang = c.theta1 + (static_cast<double>(i) / static_cast<double>(m)) * c.dtheta;
      const double ca = std::cos(ang), sa = std::sin(ang);
      append_flat_point(points_, c.cx + c.rx * cp * ca - c.ry * sp * sa, c.cy + c.rx * sp * ca + c.ry * cp * sa);
    }
  }

  std::uint64_t samples_;
  std::vector<Point> points_;
  Outline outline_;
};

struct Edge {
  double x1, y1, x2, y2;
  std::uint64_t first_row;  // the first row whose scan line it may cross
  std::uint64_t last_row;   // the last one (inclusive)
};

}  // namespace

void append_flat_point(std::vector<Point>& points, double x, double y) {
  if (!points.empty() && std::hypot(points.back().x - x, points.back().y - y) <= 1e-9) return;
  points.push_back({x, y});
}

Result<Outline> flatten_outline(std::string_view path_data, std::uint64_t curve_samples) {
  OutlineBuilder builder(curve_samples);
  if (auto n = read_path_data(path_data, PathGrammar::model, builder); !n) return std::unexpected(n.error());
  Outline outline = builder.take();
  if (outline.empty()) return fail("Path did not produce any drawable subpaths");
  return outline;
}

PixelSet rasterize_even_odd(const Outline& outline, const RasterContext& ctx) {
  PixelSet mask(ctx.height, ctx.width);
  if (ctx.height == 0 || ctx.width == 0) return mask;
  const double s = ctx.scale;
  const double pad = static_cast<double>(ctx.pad);
  const double last = static_cast<double>(ctx.height - 1);
  // Every edge, with the range of rows whose scan lines (r + 0.5) may meet it;
  // the exact half-open test runs per row.
  std::vector<Edge> edges;
  for (const Subpath& sub : outline) {
    if (sub.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < sub.size(); ++i) {
      Edge e{(sub[i].x - ctx.min_x) * s + pad,
             (sub[i].y - ctx.min_y) * s + pad,
             (sub[i + 1].x - ctx.min_x) * s + pad,
             (sub[i + 1].y - ctx.min_y) * s + pad,
             0,
             0};
      if (!(std::fabs(e.y1 - e.y2) > 2.220446049250313e-16)) continue;  // horizontal (or NaN)
      const double lo = std::min(e.y1, e.y2), hi = std::max(e.y1, e.y2);
      if (hi < 0.5 - 1 || lo > last + 1.5) continue;
      const double first = std::floor(lo - 0.5) - 1;
      const double end = std::ceil(hi - 0.5) + 1;
      e.first_row = saturating_count(first);
      e.last_row = std::min(saturating_count(end), ctx.height - 1);
      if (e.first_row > e.last_row) continue;
      edges.push_back(e);
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first_row < b.first_row; });
  std::vector<const Edge*> active;
  std::vector<double> xs;
  std::size_t next = 0;
  const double wmax = static_cast<double>(ctx.width - 1);
  for (std::uint64_t r = 0; r < ctx.height; ++r) {
    if (active.empty() && next < edges.size() && edges[next].first_row > r) r = edges[next].first_row;
    if (active.empty() && next >= edges.size()) break;
    while (next < edges.size() && edges[next].first_row <= r) active.push_back(&edges[next++]);
    const double y = static_cast<double>(r) + 0.5;
    xs.clear();
    std::size_t keep = 0;
    for (const Edge* e : active) {
      if (e->last_row < r) continue;
      active[keep++] = e;
      if ((e->y1 <= y && e->y2 > y) || (e->y1 > y && e->y2 <= y)) {
        xs.push_back(e->x1 + (e->x2 - e->x1) * (y - e->y1) / (e->y2 - e->y1));
      }
    }
    active.resize(keep);
    // A total order (NaN last) keeps the sort well-defined on any input.
    std::sort(xs.begin(), xs.end(), [](double a, double b) {
      if (std::isnan(a)) return false;
      if (std::isnan(b)) return true;
      return a < b;
    });
    std::uint8_t* row = mask.on.data() + r * ctx.width;
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // The pixels whose centers c + 0.5 lie between the two crossings.
      const double c0 = std::fmax(std::ceil(xs[i] - 0.5), 0.0);
      const double c1 = std::fmin(std::floor(xs[i + 1] - 0.5), wmax);
      if (!(c1 >= c0)) continue;
      std::fill(row + static_cast<std::uint64_t>(c0), row + static_cast<std::uint64_t>(c1) + 1, std::uint8_t(1));
    }
  }
  return mask;
}

}  // namespace lirk::centerline
