// Reading an outline's path data into polylines, and filling them on the
// pixel grid by the even-odd rule.
#include <algorithm>
#include <cmath>
#include <limits>

#include "centerline/centerline.h"
#include "base/unicode.h"
#include "pathdata/tokens.h"
#include "pathdata/transform.h"

namespace lirk::centerline {

namespace {

constexpr std::uint64_t kMaxCurveSamples = 160;
constexpr std::uint64_t kMaxArcSamples = 240;

std::uint64_t sample_count(double length, std::uint64_t cap, std::uint64_t hard_cap) {
  return std::min(std::max<std::uint64_t>(std::min(saturating_count(std::ceil(length / 8)), cap), 4), hard_cap);
}

class OutlineReader {
 public:
  OutlineReader(std::string_view text, std::uint64_t curve_samples) : ts_(text), samples_(curve_samples) {}

  Result<Outline> read() {
    if (ts_.at_end()) return fail("No SVG path tokens found");
    while (!ts_.at_end()) {
      const Token t = ts_.peek();
      if (is_letter_token(t)) {
        cmd_ = t[0];
        ts_.advance();
      } else if (cmd_ == 0) {
        return fail("Path data must begin with a command");
      } else if (cmd_ == 'Z' || cmd_ == 'z') {
        return fail(cat("Unexpected number after Z: ", t));
      }
      if (auto r = dispatch(); !r) return std::unexpected(r.error());
    }
    if (!points_.empty()) outline_.push_back(std::move(points_));
    if (outline_.empty()) return fail("Path did not produce any drawable subpaths");
    return std::move(outline_);
  }

 private:
  bool group_ahead() { return ts_.has(1) && !is_letter_token(ts_.peek()); }

  Result<Point> pair(bool rel, Point base) {
    auto x = ts_.number("x");
    if (!x) return std::unexpected(x.error());
    auto y = ts_.number("y");
    if (!y) return std::unexpected(y.error());
    if (rel) return Point{*x + base.x, *y + base.y};
    return Point{*x, *y};
  }

  void add(Point p) { append_flat_point(points_, p.x, p.y); }

  void cubic(Point p0, Point c1, Point c2, Point p3) {
    const double len = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                       std::hypot(p3.x - c2.x, p3.y - c2.y);
    const std::uint64_t n = sample_count(len, samples_, kMaxCurveSamples);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(n);
      const double u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      append_flat_point(points_, a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y);
    }
    cur_ = p3;
    prev_c2_ = c2;
    cubic_mark_ = true;
    quad_mark_ = false;
  }

  void quadratic(Point p0, Point c, Point p1) {
    const double len = std::hypot(c.x - p0.x, c.y - p0.y) + std::hypot(p1.x - c.x, p1.y - c.y);
    const std::uint64_t n = sample_count(len, samples_, kMaxCurveSamples);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(n);
      const double u = 1 - t;
      const double a = u * u, b = 2 * u * t, d = t * t;
      append_flat_point(points_, a * p0.x + b * c.x + d * p1.x, a * p0.y + b * c.y + d * p1.y);
    }
    cur_ = p1;
    prev_q_ = c;
    quad_mark_ = true;
    cubic_mark_ = false;
  }

  void arc(int large, int sweep, double rx, double ry, double rotation, Point end) {
    auto center = arc_to_center(large, sweep, cur_.x, cur_.y, rx, ry, rotation, end.x, end.y);
    if (!center) {
      add(end);
    } else {
      const ArcCenter& a = *center;
      const std::uint64_t cap = samples_ > std::numeric_limits<std::uint64_t>::max() / 4
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : samples_ * 4;
      const std::uint64_t m = sample_count(std::fabs(a.dtheta) * std::max(a.rx, a.ry), cap, kMaxArcSamples);
      const double cp = std::cos(a.phi), sp = std::sin(a.phi);
      for (std::uint64_t i = 1; i <= m; ++i) {
        const double ang = a.theta1 + (static_cast<double>(i) / static_cast<double>(m)) * a.dtheta;
        const double ca = std::cos(ang), sa = std::sin(ang);
        append_flat_point(points_, a.cx + a.rx * cp * ca - a.ry * sp * sa, a.cy + a.rx * sp * ca + a.ry * cp * sa);
      }
    }
    cur_ = end;
  }

  Result<void> dispatch() {
    const bool rel = cmd_ >= 'a' && cmd_ <= 'z';
    const char up = rel ? static_cast<char>(cmd_ - 'a' + 'A') : cmd_;
    switch (up) {
      case 'M': {
        cubic_mark_ = quad_mark_ = false;
        if (!ts_.has(2) || is_letter_token(ts_.peek(0)) || is_letter_token(ts_.peek(1))) {
          return fail("M command requires x y");
        }
        auto p = pair(rel, cur_);
        if (!p) return std::unexpected(p.error());
        if (!points_.empty()) outline_.push_back(std::move(points_));
        points_.clear();
        add(*p);
        cur_ = start_ = *p;
        cmd_ = rel ? 'l' : 'L';
        return {};
      }
      case 'L':
        cubic_mark_ = quad_mark_ = false;
        while (group_ahead()) {
          auto p = pair(rel, cur_);
          if (!p) return std::unexpected(p.error());
          add(*p);
          cur_ = *p;
        }
        return {};
      case 'H':
        cubic_mark_ = quad_mark_ = false;
        while (group_ahead()) {
          auto x = ts_.number("x");
          if (!x) return std::unexpected(x.error());
          const double nx = rel ? *x + cur_.x : *x;
          add({nx, cur_.y});
          cur_.x = nx;
        }
        return {};
      case 'V':
        cubic_mark_ = quad_mark_ = false;
        while (group_ahead()) {
          auto y = ts_.number("y");
          if (!y) return std::unexpected(y.error());
          const double ny = rel ? *y + cur_.y : *y;
          add({cur_.x, ny});
          cur_.y = ny;
        }
        return {};
      case 'C':
        while (group_ahead()) {
          const Point p0 = cur_;
          auto c1 = pair(rel, p0);
          if (!c1) return std::unexpected(c1.error());
          auto c2 = pair(rel, p0);
          if (!c2) return std::unexpected(c2.error());
          auto p3 = pair(rel, p0);
          if (!p3) return std::unexpected(p3.error());
          cubic(p0, *c1, *c2, *p3);
        }
        return {};
      case 'S':
        while (group_ahead()) {
          const Point p0 = cur_;
          auto c2 = pair(rel, p0);
          if (!c2) return std::unexpected(c2.error());
          auto p3 = pair(rel, p0);
          if (!p3) return std::unexpected(p3.error());
          const Point c1 = cubic_mark_ ? Point{2 * p0.x - prev_c2_.x, 2 * p0.y - prev_c2_.y} : p0;
          cubic(p0, c1, *c2, *p3);
        }
        return {};
      case 'Q':
        while (group_ahead()) {
          const Point p0 = cur_;
          auto c = pair(rel, p0);
          if (!c) return std::unexpected(c.error());
          auto p1 = pair(rel, p0);
          if (!p1) return std::unexpected(p1.error());
          quadratic(p0, *c, *p1);
        }
        return {};
      case 'T':
        while (group_ahead()) {
          const Point p0 = cur_;
          auto p1 = pair(rel, p0);
          if (!p1) return std::unexpected(p1.error());
          const Point c = quad_mark_ ? Point{2 * p0.x - prev_q_.x, 2 * p0.y - prev_q_.y} : p0;
          quadratic(p0, c, *p1);
        }
        return {};
      case 'A':
        cubic_mark_ = quad_mark_ = false;
        while (group_ahead()) {
          const Point p0 = cur_;
          auto rx = ts_.number("rx");
          if (!rx) return std::unexpected(rx.error());
          auto ry = ts_.number("ry");
          if (!ry) return std::unexpected(ry.error());
          auto rot = ts_.number("x-axis-rotation");
          if (!rot) return std::unexpected(rot.error());
          auto large = ts_.flag("large-arc-flag");
          if (!large) return std::unexpected(large.error());
          auto sweep = ts_.flag("sweep-flag");
          if (!sweep) return std::unexpected(sweep.error());
          auto end = pair(rel, p0);
          if (!end) return std::unexpected(end.error());
          arc(*large, *sweep, *rx, *ry, *rot, *end);
        }
        return {};
      case 'Z':
        cubic_mark_ = quad_mark_ = false;
        add(start_);
        cur_ = start_;
        return {};
      default:
        return fail(cat("Unsupported path command: ", std::string_view(&cmd_, 1)));
    }
  }

  TokenStream ts_;
  std::uint64_t samples_;
  char cmd_ = 0;
  Point cur_{}, start_{};
  Point prev_c2_{}, prev_q_{};
  bool cubic_mark_ = false, quad_mark_ = false;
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
  return OutlineReader(path_data, curve_samples).read();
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
      Edge e{(sub[i].x - ctx.min_x) * s + pad, (sub[i].y - ctx.min_y) * s + pad,
             (sub[i + 1].x - ctx.min_x) * s + pad, (sub[i + 1].y - ctx.min_y) * s + pad, 0, 0};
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
