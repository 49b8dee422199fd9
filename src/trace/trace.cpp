#include "trace/trace.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <unordered_map>

#include "pathdata/number.h"
#include "pathdata/tokens.h"
#include "svg/xml.h"
#include "trace/png.h"

namespace lirk::trace {

namespace {

std::uint32_t color_key(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}

Color key_color(std::uint32_t k) {
  return {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)};
}

std::uint32_t distance2(const Color& a, const Color& b) {
  std::uint32_t d = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const int delta = int{a[k]} - int{b[k]};
    d += static_cast<std::uint32_t>(delta * delta);
  }
  return d;
}

// The index of the colour of `list` nearest to `c`; the first one wins a tie.
std::uint32_t nearest(const Color& c, const std::vector<Color>& list) {
  std::uint32_t best = 0;
  std::uint32_t best_d = 0xffffffffu;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::uint32_t d = distance2(c, list[k]);
    if (d < best_d) {
      best_d = d;
      best = static_cast<std::uint32_t>(k);
      if (d == 0) break;
    }
  }
  return best;
}

// Nearest-colour search over a long list: the colours sit in a 16 x 16 x 16
// grid of cells, and a query looks at rings of cells around its own until no
// farther ring can hold a colour as near. It answers exactly as `nearest`
// (squared distance, the first listed colour winning a tie) without a pass
// over the whole list per query.
class ColorGrid {
 public:
  explicit ColorGrid(const std::vector<Color>& list) : list_(list), start_(kCells * kCells * kCells + 1, 0) {
    for (const Color& c : list) ++start_[cell(c) + 1];
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    order_.resize(list.size());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t k = 0; k < list.size(); ++k) order_[fill[cell(list[k])]++] = k;  // ascending per cell
  }

  std::uint32_t nearest(const Color& c) const {
    const int cr = c[0] / kWidth, cg = c[1] / kWidth, cb = c[2] / kWidth;
    std::uint32_t best = 0xffffffffu;
    std::uint32_t best_d = 0xffffffffu;
    for (int ring = 0; ring < kCells; ++ring) {
      for (int r = std::max(cr - ring, 0); r <= std::min(cr + ring, kCells - 1); ++r) {
        for (int g = std::max(cg - ring, 0); g <= std::min(cg + ring, kCells - 1); ++g) {
          for (int b = std::max(cb - ring, 0); b <= std::min(cb + ring, kCells - 1); ++b) {
            if (std::max({std::abs(r - cr), std::abs(g - cg), std::abs(b - cb)}) != ring) continue;
            const std::size_t at = (static_cast<std::size_t>(r) * kCells + g) * kCells + b;
            for (std::uint32_t i = start_[at]; i < start_[at + 1]; ++i) {
              const std::uint32_t k = order_[i];
              const std::uint32_t d = distance2(c, list_[k]);
              if (d < best_d || (d == best_d && k < best)) {
                best_d = d;
                best = k;
              }
            }
          }
        }
      }
      // A colour in a farther ring differs by at least kWidth * ring + 1 in
      // one channel; stop once that cannot tie or beat the best.
      const std::uint32_t bound = static_cast<std::uint32_t>(kWidth * ring + 1);
      if (best != 0xffffffffu && best_d < bound * bound) break;
    }
    return best;
  }

 private:
  static constexpr int kWidth = 16;
  static constexpr int kCells = 256 / kWidth;
  static std::size_t cell(const Color& c) {
    return (static_cast<std::size_t>(c[0] / kWidth) * kCells + c[1] / kWidth) * kCells + c[2] / kWidth;
  }
  const std::vector<Color>& list_;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> order_;
};

// Nearest colour over lists of any length: a plain pass for short lists, the
// grid for long ones.
class NearestColor {
 public:
  explicit NearestColor(const std::vector<Color>& list) : list_(list) {
    if (list.size() > kPlainLimit) grid_.emplace(list);
  }
  std::uint32_t operator()(const Color& c) const { return grid_ ? grid_->nearest(c) : nearest(c, list_); }

 private:
  static constexpr std::size_t kPlainLimit = 64;
  const std::vector<Color>& list_;
  std::optional<ColorGrid> grid_;
};

// Maps every visible pixel's colour key through `assign`, which is called once
// per distinct key; a run of equal keys reuses the last answer.
template <class Key, class Assign>
void label_by_key(const ImageCore& image, PixelGroups& g, Key key_of, Assign assign) {
  std::unordered_map<std::uint32_t, std::uint32_t> seen;
  std::uint32_t last_key = 0xffffffffu;
  std::uint32_t last_label = 0;
  const std::size_t n = g.label.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (g.label[i] == PixelGroups::kNoGroup) continue;
    const std::uint32_t key = key_of(image.pixels[i]);
    if (key != last_key) {
      auto [it, fresh] = seen.try_emplace(key, 0);
      if (fresh) it->second = assign(key);
      last_key = key;
      last_label = it->second;
    }
    g.label[i] = last_label;
  }
}

// Row and column of a pixel entry; 32-bit division when both fit, which is
// several times faster than 64-bit division on the hot loops.
struct RowCol {
  std::uint64_t row, col;
};
inline RowCol row_col(std::uint64_t entry, std::uint64_t width) {
  if ((entry | width) >> 32 == 0) {
    const auto e = static_cast<std::uint32_t>(entry);
    const auto w = static_cast<std::uint32_t>(width);
    const std::uint32_t r = e / w;
    return {r, e - r * w};
  }
  const std::uint64_t r = entry / width;
  return {r, entry - r * width};
}

void recount(PixelGroups& g) {
  g.counts.assign(g.colors.size(), 0);
  for (std::uint32_t l : g.label) {
    if (l != PixelGroups::kNoGroup) ++g.counts[l];
  }
}

// The three checks both outputs make before looking at any pixel.
Result<void> check_options(const TraceOptionsCore& o, std::string_view curve_message) {
  if (o.curve_mode != "pixel" && o.curve_mode != "exact") return fail(curve_message);
  if (o.max_colors == 0) return fail("--max-colors must be at least 1");
  if (!(o.scale > 0.0)) return fail("--scale must be greater than zero");
  return {};
}

constexpr std::string_view kNoneSurvived = "No traceable components survived --min-area";

// Traces components into loops over one dense lattice of edge slots. A slot
// holds the count of edges leaving its point (at most two) in bits 0-1 and
// their directions in bits 2-3 and 4-5, in the order they were added.
class LoopTracer {
 public:
  explicit LoopTracer(const PixelGroups& g)
      : g_(g), w_(g.width), w1_(g.width + 1), slots_((g.width + 1) * (g.height + 1), 0) {}

  std::vector<Loop> trace(const Component& c) {
    starts_.clear();
    const std::uint32_t group = c.group;
    auto inside = [&](std::uint64_t entry) { return g_.label[entry] == group; };
    for (std::uint64_t p : c.pixels) {
      const auto [r, col] = row_col(p, w_);
      const std::uint64_t top_left = r * w1_ + col;
      if (r == 0 || !inside(p - w_)) add(top_left, kRight);
      if (col + 1 >= w_ || !inside(p + 1)) add(top_left + 1, kDown);
      if (r + 1 >= g_.height || !inside(p + w_)) add(top_left + w1_ + 1, kLeft);
      if (col == 0 || !inside(p - 1)) add(top_left + w1_, kUp);
    }
    std::vector<Loop> loops;
    std::size_t next_start = 0;
    Loop walk;
    for (;;) {
      while (next_start < starts_.size() && (slots_[starts_[next_start]] & 3u) == 0) ++next_start;
      if (next_start == starts_.size()) break;
      const std::uint64_t start = starts_[next_start];
      std::uint64_t cur = start;
      LatticePoint pt{static_cast<std::int64_t>(start % w1_), static_cast<std::int64_t>(start / w1_)};
      walk.clear();
      walk.push_back(pt);
      while ((slots_[cur] & 3u) != 0) {
        const unsigned dir = take(cur);
        switch (dir) {
          case kRight: ++pt.x; cur += 1; break;
          case kDown: ++pt.y; cur += w1_; break;
          case kLeft: --pt.x; cur -= 1; break;
          default: --pt.y; cur -= w1_; break;
        }
        walk.push_back(pt);
        if (cur == start) break;
      }
      loops.push_back(corners(walk));
    }
    return loops;
  }

 private:
  static constexpr unsigned kRight = 0, kDown = 1, kLeft = 2, kUp = 3;

  void add(std::uint64_t point, unsigned dir) {
    std::uint8_t& s = slots_[point];
    const unsigned n = s & 3u;
    if (n == 0) starts_.push_back(point);
    s = static_cast<std::uint8_t>((s & ~3u) | (dir << (2 + 2 * n)) | (n + 1));
  }

  unsigned take(std::uint64_t point) {
    std::uint8_t& s = slots_[point];
    const unsigned n = s & 3u;
    const unsigned shift = 2 + 2 * (n - 1);
    const unsigned dir = (s >> shift) & 3u;
    s = static_cast<std::uint8_t>((s & ~(3u << shift) & ~3u) | (n - 1));
    return dir;
  }

  // Keeps the corners of a closed walk: passes drop every point whose two
  // neighbours on the cycle share its x or its y, until a pass drops none.
  static Loop corners(const Loop& walk) {
    Loop cycle(walk.begin(), walk.end() - 1);
    std::vector<char> drop;
    while (cycle.size() >= 3) {
      const std::size_t n = cycle.size();
      drop.assign(n, 0);
      bool any = false;
      for (std::size_t k = 0; k < n; ++k) {
        const LatticePoint& a = cycle[k == 0 ? n - 1 : k - 1];
        const LatticePoint& b = cycle[k];
        const LatticePoint& c = cycle[k + 1 == n ? 0 : k + 1];
        if ((a.x == b.x && c.x == b.x) || (a.y == b.y && c.y == b.y)) {
          drop[k] = 1;
          any = true;
        }
      }
      if (!any) break;
      std::size_t out = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!drop[k]) cycle[out++] = cycle[k];
      }
      cycle.resize(out);
    }
    if (!cycle.empty()) cycle.push_back(cycle.front());
    return cycle;
  }

  const PixelGroups& g_;
  std::uint64_t w_;
  std::uint64_t w1_;
  std::vector<std::uint8_t> slots_;
  std::vector<std::uint64_t> starts_;  // points in the order their first edge was added
};

void append_point(std::string& out, char command, const LatticePoint& p, std::uint64_t decimals, double scale) {
  out.push_back(command);
  append_number(out, static_cast<double>(p.x) * scale, decimals, false);
  out.push_back(' ');
  append_number(out, static_cast<double>(p.y) * scale, decimals, false);
}

// Group indices ordered by pixel count, largest first, then by colour text;
// empty groups left out.
std::vector<std::uint32_t> group_order(const PixelGroups& g) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t k = 0; k < g.colors.size(); ++k) {
    if (g.counts[k] > 0) order.push_back(k);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (g.counts[a] != g.counts[b]) return g.counts[a] > g.counts[b];
    return g.colors[a] < g.colors[b];
  });
  return order;
}

// Components bucketed by group, each bucket in scan order of its seeds.
std::vector<std::vector<Component>> components_by_group(const PixelGroups& g) {
  std::vector<std::vector<Component>> by_group(g.colors.size());
  for (Component& c : components(g)) by_group[c.group].push_back(std::move(c));
  return by_group;
}

// What both outputs start from: the option checks, the colour groups and
// their components.
struct Prepared {
  PixelGroups groups;
  std::vector<std::vector<Component>> by_group;
};

Result<Prepared> prepare(const ImageCore& image, const TraceOptionsCore& o, std::string_view curve_message) {
  if (auto r = check_options(o, curve_message); !r) return std::unexpected(r.error());
  auto groups = group_pixels(image, o);
  if (!groups) return std::unexpected(groups.error());
  auto by_group = components_by_group(*groups);
  return Prepared{std::move(*groups), std::move(by_group)};
}

std::string size_text(std::uint64_t pixels, const TraceOptionsCore& o) {
  return fmt_number(static_cast<double>(pixels) * o.scale, o.decimals, false);
}

}  // namespace

std::string color_text(const Color& c) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : c) {
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 15]);
  }
  return out;
}

Result<Color> parse_hex_color(std::string_view text) {
  std::string_view s = trim_unicode(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  Color c{};
  bool ok = s.size() == 6;
  for (std::size_t k = 0; ok && k < 3; ++k) {
    const int hi = digit(s[2 * k]);
    const int lo = digit(s[2 * k + 1]);
    ok = hi >= 0 && lo >= 0;
    c[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  if (!ok) return fail(cat("Invalid palette color: ", text));
  return c;
}

Result<PixelGroups> group_pixels(const ImageCore& image, const TraceOptionsCore& o) {
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  const std::uint64_t have = image.pixels.size();
  if (w != 0 && h != 0 && (h > have / w || w * h > have)) {
    return fail("Image has fewer pixels than width times height");
  }
  PixelGroups g;
  g.width = w;
  g.height = h;
  const std::uint64_t n = w * h;
  g.label.assign(n, PixelGroups::kNoGroup);
  bool any = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const Rgba& px = image.pixels[i];
    if (px[3] < o.alpha_threshold) continue;
    if (o.drop_white && px[0] >= o.white_threshold && px[1] >= o.white_threshold && px[2] >= o.white_threshold) {
      continue;
    }
    g.label[i] = 0;
    any = true;
  }
  if (!any) return fail("No visible pixels found");

  if (!o.palette.empty()) {
    for (const std::string& entry : o.palette) {
      auto c = parse_hex_color(entry);
      if (!c) return std::unexpected(c.error());
      g.colors.push_back(*c);
    }
    const NearestColor nearest_entry(g.colors);
    label_by_key(
        image, g, [](const Rgba& px) { return color_key(px[0], px[1], px[2]); },
        [&](std::uint32_t key) { return nearest_entry(key_color(key)); });
    recount(g);
    return g;
  }

  if (o.mode != "exact" && o.mode != "alpha" && o.mode != "palette") {
    return fail("--mode must be palette, alpha, or exact");
  }
  std::array<std::uint8_t, 256> q{};
  const double step = o.quantize == 0 ? 1.0 : static_cast<double>(o.quantize);
  for (int c = 0; c < 256; ++c) q[c] = static_cast<std::uint8_t>(std::min(255.0, std::round(c / step) * step));

  // Distinct quantized colours in order of first appearance.
  std::vector<Color> distinct;
  label_by_key(
      image, g, [&](const Rgba& px) { return color_key(q[px[0]], q[px[1]], q[px[2]]); },
      [&](std::uint32_t key) {
        distinct.push_back(key_color(key));
        return static_cast<std::uint32_t>(distinct.size() - 1);
      });
  g.colors = distinct;
  recount(g);
  if (o.mode == "exact") return g;

  // By count, largest first; equal counts keep their order of first appearance.
  std::vector<std::uint32_t> by_count(distinct.size());
  for (std::uint32_t k = 0; k < by_count.size(); ++k) by_count[k] = k;
  std::stable_sort(by_count.begin(), by_count.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return g.counts[a] > g.counts[b]; });
  std::vector<std::uint32_t> remap(distinct.size(), 0);
  std::vector<Color> kept;
  if (o.mode == "alpha") {
    kept.push_back(distinct[by_count[0]]);
  } else {
    const std::uint64_t keep = std::min<std::uint64_t>(o.max_colors == 0 ? 1 : o.max_colors, distinct.size());
    for (std::uint64_t k = 0; k < keep; ++k) {
      kept.push_back(distinct[by_count[k]]);
      remap[by_count[k]] = static_cast<std::uint32_t>(k);
    }
    const NearestColor nearest_kept(kept);
    for (std::uint64_t k = keep; k < by_count.size(); ++k) remap[by_count[k]] = nearest_kept(distinct[by_count[k]]);
  }
  for (std::uint32_t& l : g.label) {
    if (l != PixelGroups::kNoGroup) l = remap[l];
  }
  std::vector<std::uint64_t> counts(kept.size(), 0);
  for (std::size_t k = 0; k < remap.size(); ++k) counts[remap[k]] += g.counts[k];
  g.colors = std::move(kept);
  g.counts = std::move(counts);
  return g;
}

std::vector<Component> components(const PixelGroups& g) {
  std::vector<Component> out;
  const std::uint64_t w = g.width;
  const std::uint64_t h = g.height;
  std::vector<std::uint8_t> done(g.label.size(), 0);
  for (std::uint64_t seed = 0; seed < g.label.size(); ++seed) {
    if (done[seed] || g.label[seed] == PixelGroups::kNoGroup) continue;
    Component c;
    c.group = g.label[seed];
    c.min_row = c.max_row = row_col(seed, w).row;
    c.min_col = c.max_col = row_col(seed, w).col;
    done[seed] = 1;
    c.pixels.push_back(seed);
    // The pixel list is the first-in first-out queue.
    for (std::size_t head = 0; head < c.pixels.size(); ++head) {
      const std::uint64_t p = c.pixels[head];
      const auto [r, col] = row_col(p, w);
      c.min_row = std::min(c.min_row, r);
      c.max_row = std::max(c.max_row, r);
      c.min_col = std::min(c.min_col, col);
      c.max_col = std::max(c.max_col, col);
      auto visit = [&](std::uint64_t q) {
        if (!done[q] && g.label[q] == c.group) {
          done[q] = 1;
          c.pixels.push_back(q);
        }
      };
      if (r > 0) visit(p - w);
      if (r + 1 < h) visit(p + w);
      if (col > 0) visit(p - 1);
      if (col + 1 < w) visit(p + 1);
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Loop> trace_edges(const PixelGroups& groups, const Component& component) {
  return LoopTracer(groups).trace(component);
}

std::string path_from_loops(const std::vector<Loop>& loops, std::uint64_t decimals, double scale) {
  std::string out;
  for (const Loop& loop : loops) {
    if (loop.size() <= 3) continue;
    if (!out.empty()) out.push_back(' ');
    append_point(out, 'M', loop.front(), decimals, scale);
    for (std::size_t k = 1; k + 1 < loop.size(); ++k) {
      out.push_back(' ');
      append_point(out, 'L', loop[k], decimals, scale);
    }
    out.append(" Z");
  }
  return out;
}

Result<std::string> trace_image_core(const ImageCore& image, TraceOptionsCore o) {
  if (o.title) {
    if (auto ok = svg::check_xml_text(*o.title, "--title"); !ok) return std::unexpected(ok.error());
  }
  auto prepared = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace; use lirk trace2 for fitted tracing");
  if (!prepared) return std::unexpected(prepared.error());
  const PixelGroups& g = prepared->groups;
  const auto& by_group = prepared->by_group;
  LoopTracer tracer(g);
  // The document is written straight into one text: head, then the path
  // elements as their colours are traced.
  std::string out = cat("<svg xmlns=\"", svg::kSvgNamespace, "\" viewBox=\"0 0 ", size_text(g.width, o), " ",
                        size_text(g.height, o), "\">\n  ");
  if (o.title) out += cat("<title>", svg::escape_attr(*o.title), "</title>\n  ");
  bool any = false;
  std::string d;
  for (std::uint32_t k : group_order(g)) {
    // The loops of the group's components in component order, written as
    // they are traced (the same text as writing all of them at once).
    d.clear();
    for (const Component& c : by_group[k]) {
      if (c.pixels.size() < o.min_area) continue;
      const std::string part = path_from_loops(tracer.trace(c), o.decimals, o.scale);
      if (part.empty()) continue;
      if (!d.empty()) d.push_back(' ');
      d.append(part);
    }
    if (d.empty()) continue;
    if (any) out.append("\n  ");
    any = true;
    out.append("<path fill=\"").append(color_text(g.colors[k])).append("\" fill-rule=\"evenodd\" d=\"");
    if (d.find_first_of("&\"<>") == std::string::npos) {
      out.append(d);
    } else {
      out.append(svg::escape_attr(d));
    }
    out.append("\"/>");
  }
  if (!any) return fail(kNoneSurvived);
  out.append("\n</svg>");
  return out;
}

Result<json::JsonValue> trace_components_value(const ImageCore& image, TraceOptionsCore o) {
  auto prepared = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace components");
  if (!prepared) return std::unexpected(prepared.error());
  const PixelGroups& g = prepared->groups;
  const auto& by_group = prepared->by_group;
  std::uint64_t kept_count = 0;
  for (const auto& group : by_group) {
    for (const Component& c : group) kept_count += c.pixels.size() >= o.min_area ? 1 : 0;
  }
  if (kept_count > kMaxComponentReports) return fail("Too many components for the components report");
  LoopTracer tracer(g);
  json::JsonValue reports = json::JsonValue::array();
  reports.as_array().reserve(kept_count);
  const double scale = o.scale;
  for (std::uint32_t k : group_order(g)) {
    std::vector<const Component*> kept;
    for (const Component& c : by_group[k]) {
      if (c.pixels.size() >= o.min_area) kept.push_back(&c);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Component* a, const Component* b) {
      if (a->pixels.size() != b->pixels.size()) return a->pixels.size() > b->pixels.size();
      if (a->min_row != b->min_row) return a->min_row < b->min_row;
      return a->min_col < b->min_col;
    });
    const std::string color = color_text(g.colors[k]);
    for (const Component* c : kept) {
      std::string d = path_from_loops(tracer.trace(*c), o.decimals, scale);
      if (d.empty()) continue;
      const std::uint64_t pw = c->max_col - c->min_col + 1;
      const std::uint64_t ph = c->max_row - c->min_row + 1;
      json::JsonValue bbox = json::JsonValue::object();
      bbox.as_object().reserve(4);
      bbox.set("height", static_cast<double>(ph) * scale);
      bbox.set("width", static_cast<double>(pw) * scale);
      bbox.set("x", static_cast<double>(c->min_col) * scale);
      bbox.set("y", static_cast<double>(c->min_row) * scale);
      json::JsonValue pixel_bbox = json::JsonValue::object();
      pixel_bbox.as_object().reserve(4);
      pixel_bbox.set("height", ph);
      pixel_bbox.set("width", pw);
      pixel_bbox.set("x", c->min_col);
      pixel_bbox.set("y", c->min_row);
      json::JsonValue report = json::JsonValue::object();
      report.as_object().reserve(5);
      report.set("area", static_cast<std::uint64_t>(c->pixels.size()));
      report.set("bbox", std::move(bbox));
      report.set("color", color);
      report.set("d", std::move(d));
      report.set("pixel_bbox", std::move(pixel_bbox));
      reports.push(std::move(report));
    }
  }
  if (reports.as_array().empty()) return fail(kNoneSurvived);
  json::JsonValue out = json::JsonValue::object();
  out.set("components", std::move(reports));
  out.set("height", static_cast<double>(g.height) * scale);
  out.set("viewBox", cat("0 0 ", size_text(g.width, o), " ", size_text(g.height, o)));
  out.set("width", static_cast<double>(g.width) * scale);
  return out;
}

Result<std::string> trace_png_alternative(const std::string& path, const ZorvaneOptionsCore& options) {
  auto image = read_png(path);
  if (!image) {
    auto bytes = read_png_file(path);
    if (bytes && has_png_signature(*bytes)) return std::string(PNG_PLACEHOLDER_SVG);
    return std::unexpected(image.error());
  }
  return trace_image_core(*image, zorvane_to_trace_options(options));
}

}  // namespace lirk::trace
