// Thinning, distances, the stroke-width estimate, gap bridging and chain
// tracing on pixel sets.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_set>

#include "centerline/centerline.h"
#include "pathdata/number.h"

namespace lirk::centerline {

std::uint64_t PixelSet::count() const {
  std::uint64_t n = 0;
  for (std::uint8_t b : on) n += b != 0;
  return n;
}

std::vector<Pixel> PixelSet::pixels() const {
  std::vector<Pixel> out;
  for (std::uint64_t i = 0; i < on.size(); ++i) {
    if (on[i]) out.push_back(pixel(i));
  }
  return out;
}

namespace {

// Whether pixel i qualifies for removal in sub-iteration `sub` (1 or 2).
bool qualifies(const PixelSet& s, std::uint64_t i, int sub) {
  const std::uint64_t w = s.width;
  const std::uint64_t r = i / w, c = i % w;
  if (r == 0 || r >= s.height - 1 || c == 0 || c >= w - 1) return false;
  const std::uint8_t* o = s.on.data();
  const int p[8] = {o[i - w] != 0, o[i - w + 1] != 0, o[i + 1] != 0, o[i + w + 1] != 0,
                    o[i + w] != 0, o[i + w - 1] != 0, o[i - 1] != 0, o[i - w - 1] != 0};
  const int b = p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
  if (b < 2 || b > 6) return false;
  int a = 0;
  for (int k = 0; k < 8; ++k) a += p[k] == 0 && p[(k + 1) % 8] == 1;
  if (a != 1) return false;
  if (sub == 1) return p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0;
  return p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0;
}

// The sorted neighbour order (row, then column): NW, N, NE, W, E, SW, S, SE.
constexpr int kSortedOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};

template <std::size_t N>
std::vector<Pixel> neighbors_in(const PixelSet& set, Pixel p, const int (&offsets)[N][2]) {
  std::vector<Pixel> out;
  for (const auto& o : offsets) {
    if ((o[0] < 0 && p.row == 0) || (o[1] < 0 && p.col == 0)) continue;
    const Pixel n{p.row + static_cast<std::uint64_t>(static_cast<std::int64_t>(o[0])),
                  p.col + static_cast<std::uint64_t>(static_cast<std::int64_t>(o[1]))};
    if (set.has(n)) out.push_back(n);
  }
  return out;
}

std::vector<Pixel> sorted_neighbors(const PixelSet& set, Pixel p) { return neighbors_in(set, p, kSortedOffsets); }

std::uint64_t edge_key(const PixelSet& s, Pixel a, Pixel b) {
  std::uint64_t x = s.index(a), y = s.index(b);
  if (x > y) std::swap(x, y);
  return (x << 32) | y;  // grid indices fit in 32 bits (kMaxRasterPixels)
}

}  // namespace

Result<PixelSet> zhang_suen_thin(const PixelSet& mask) {
  PixelSet skel = mask;
  // Only pixels whose neighbourhood changed since they were last examined in
  // a sub-iteration can qualify there now; each sub-iteration keeps its own
  // list of such pixels (bit 1 and bit 2 of `queued` say who is listed).
  // At the start only pixels with at least two outside neighbours can
  // qualify (B <= 6); the others join when a neighbour goes. Indices fit in
  // 32 bits (kMaxRasterPixels).
  std::vector<std::uint8_t> queued(skel.on.size(), 0);
  std::vector<std::uint32_t> todo[2];
  const std::uint64_t w = skel.width;
  for (std::uint64_t i = 0; i < skel.on.size(); ++i) {
    if (!skel.on[i]) continue;
    const std::uint64_t r = i / w, c = i % w;
    bool border = r == 0 || r + 1 >= skel.height || c == 0 || c + 1 >= w;
    if (!border) {
      const std::uint8_t* o = skel.on.data();
      const int b = (o[i - w - 1] != 0) + (o[i - w] != 0) + (o[i - w + 1] != 0) + (o[i - 1] != 0) + (o[i + 1] != 0) +
                    (o[i + w - 1] != 0) + (o[i + w] != 0) + (o[i + w + 1] != 0);
      border = b <= 6;
    }
    if (!border) continue;
    todo[0].push_back(static_cast<std::uint32_t>(i));
    todo[1].push_back(static_cast<std::uint32_t>(i));
    queued[i] = 3;
  }
  std::vector<std::uint32_t> removed, scan;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int sub = 1; sub <= 2; ++sub) {
      const std::uint8_t bit = static_cast<std::uint8_t>(sub);
      scan.swap(todo[sub - 1]);
      todo[sub - 1].clear();
      removed.clear();
      for (std::uint64_t i : scan) {
        queued[i] &= static_cast<std::uint8_t>(~bit);
        if (skel.on[i] && qualifies(skel, i, sub)) removed.push_back(i);
      }
      scan.clear();
      for (std::uint64_t i : removed) skel.on[i] = 0;
      for (std::uint64_t i : removed) {
        // Removable pixels are never on the grid's border, so all eight
        // neighbours exist.
        const std::uint64_t around[8] = {i - w - 1, i - w, i - w + 1, i - 1, i + 1, i + w - 1, i + w, i + w + 1};
        for (const std::uint64_t n : around) {
          if (!skel.on[n]) continue;
          for (int k = 0; k < 2; ++k) {
            const std::uint8_t kb = static_cast<std::uint8_t>(k + 1);
            if (!(queued[n] & kb)) {
              queued[n] |= kb;
              todo[k].push_back(static_cast<std::uint32_t>(n));
            }
          }
        }
      }
      if (!removed.empty()) changed = true;
    }
  }
  if (std::find(skel.on.begin(), skel.on.end(), std::uint8_t(1)) == skel.on.end()) {
    return fail("Skeletonization produced an empty centerline");
  }
  return skel;
}

std::vector<double> chamfer_distance(const PixelSet& mask) {
  constexpr double kDiag = 1.4142135623730951;
  const std::uint64_t h = mask.height, w = mask.width;
  std::vector<double> d(h * w, 0.0);
  for (std::uint64_t i = 0; i < d.size(); ++i) d[i] = mask.on[i] ? 1e12 : 0.0;
  for (std::uint64_t r = 0; r < h; ++r) {
    for (std::uint64_t c = 0; c < w; ++c) {
      double& v = d[r * w + c];
      if (v == 0) continue;
      if (r > 0) {
        v = std::min(v, d[(r - 1) * w + c] + 1);
        if (c > 0) v = std::min(v, d[(r - 1) * w + c - 1] + kDiag);
        if (c + 1 < w) v = std::min(v, d[(r - 1) * w + c + 1] + kDiag);
      }
      if (c > 0) v = std::min(v, d[r * w + c - 1] + 1);
    }
  }
  for (std::uint64_t r = h; r-- > 0;) {
    for (std::uint64_t c = w; c-- > 0;) {
      double& v = d[r * w + c];
      if (v == 0) continue;
      if (r + 1 < h) {
        v = std::min(v, d[(r + 1) * w + c] + 1);
        if (c > 0) v = std::min(v, d[(r + 1) * w + c - 1] + kDiag);
        if (c + 1 < w) v = std::min(v, d[(r + 1) * w + c + 1] + kDiag);
      }
      if (c + 1 < w) v = std::min(v, d[r * w + c + 1] + 1);
    }
  }
  return d;
}

Result<double> estimate_stroke_width(std::string_view stroke_width, const PixelSet& skeleton,
                                     const std::vector<double>& distances, double scale) {
  if (stroke_width == "auto") {
    std::vector<double> v;
    for (std::uint64_t i = 0; i < skeleton.on.size(); ++i) {
      if (skeleton.on[i] && i < distances.size() && distances[i] > 0) v.push_back(distances[i] / scale);
    }
    const std::size_t n = v.size();
    if (n == 0) return fail("Could not estimate stroke width from skeleton distances");
    std::sort(v.begin(), v.end());
    const auto lo = static_cast<std::size_t>(0.15 * static_cast<double>(n));
    auto hi = static_cast<std::size_t>(0.85 * static_cast<double>(n));
    hi = std::min(std::max(hi, lo + 1), n);
    return 2 * v[lo + (hi - lo) / 2];
  }
  auto value = parse_number_text(stroke_width);
  if (!value) return fail("--stroke-width must be a number or 'auto'");
  if (!(*value > 0)) return fail("--stroke-width must be greater than zero");
  return *value;
}

std::vector<Pixel> skeleton_neighbors(const PixelSet& set, Pixel p) { return neighbors_in(set, p, NEIGHBOR_OFFSETS); }

std::vector<std::vector<Pixel>> connected_components_skeleton(const PixelSet& set) {
  std::vector<std::vector<Pixel>> out;
  std::vector<std::uint8_t> seen(set.on.size(), 0);
  std::deque<Pixel> queue;
  for (std::uint64_t i = 0; i < set.on.size(); ++i) {
    if (!set.on[i] || seen[i]) continue;
    seen[i] = 1;
    std::vector<Pixel> comp{set.pixel(i)};
    queue.push_back(comp.back());
    while (!queue.empty()) {
      const Pixel p = queue.front();
      queue.pop_front();
      for (Pixel n : skeleton_neighbors(set, p)) {
        const std::uint64_t k = set.index(n);
        if (seen[k]) continue;
        seen[k] = 1;
        comp.push_back(n);
        queue.push_back(n);
      }
    }
    std::sort(comp.begin(), comp.end());
    out.push_back(std::move(comp));
  }
  return out;
}

std::vector<Pixel> skeleton_component_endpoints(const std::vector<Pixel>& component, const PixelSet& set) {
  std::vector<Pixel> out;
  for (Pixel p : component) {
    if (skeleton_neighbors(set, p).size() < 2) out.push_back(p);
  }
  return out;
}

namespace {

struct BridgeEnd {
  Pixel p;
  std::uint32_t comp;
  std::uint32_t order;  // position among all endpoints: component, then endpoint order
};

// Whether the pair (a, b) comes before the pair (x, y) in the search order:
// the first component, then the second, then the endpoint of the first, then
// the endpoint of the second.
bool met_before(const BridgeEnd& a, const BridgeEnd& b, const BridgeEnd& x, const BridgeEnd& y) {
  if (a.comp != x.comp) return a.comp < x.comp;
  if (b.comp != y.comp) return b.comp < y.comp;
  if (a.order != x.order) return a.order < x.order;
  return b.order < y.order;
}

// The closest pair of endpoints of different components within `gap`, ties
// going to the pair met first over component pairs (i < j), then the
// endpoints of i, then the endpoints of j. The endpoints are bucketed into
// square cells and each endpoint searches outward ring by ring only as far
// as the best distance found so far allows. A cell is about as wide as the
// gap (4 to 16 pixels), so the first ring around an endpoint already holds
// every partner within the gap, and no more endpoints than that area holds
// are looked at.
std::optional<std::pair<Pixel, Pixel>> closest_ends(const std::vector<BridgeEnd>& ends, const PixelSet& set,
                                                    double gap) {
  const std::uint64_t cell_size = gap < 4 ? 4 : gap > 16 ? 16 : static_cast<std::uint64_t>(std::ceil(gap));
  const std::uint64_t cw = set.width / cell_size + 1, ch = set.height / cell_size + 1;
  std::vector<std::uint32_t> start(cw * ch + 1, 0);
  for (const BridgeEnd& e : ends) ++start[(e.p.row / cell_size) * cw + e.p.col / cell_size + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<std::uint32_t> slot(ends.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < ends.size(); ++k) {
      const BridgeEnd& e = ends[k];
      slot[fill[(e.p.row / cell_size) * cw + e.p.col / cell_size]++] = k;
    }
  }
  double best = gap;
  const double gap_sq = gap * gap * (1 + 1e-9);
  std::int64_t best_sq = 0;
  bool found = false;
  std::uint32_t best_a = 0, best_b = 0;  // `order` of the pair's first and second endpoint
  for (const BridgeEnd& a : ends) {
    const std::int64_t cr = static_cast<std::int64_t>(a.p.row / cell_size), cc = static_cast<std::int64_t>(a.p.col / cell_size);
    for (std::int64_t k = 0;; ++k) {
      if (k > 0 && static_cast<double>((k - 1) * static_cast<std::int64_t>(cell_size) + 1) > best) break;
      if (k > static_cast<std::int64_t>(std::max(cw, ch))) break;
      for (std::int64_t r = cr - k; r <= cr + k; ++r) {
        if (r < 0 || r >= static_cast<std::int64_t>(ch)) continue;
        const bool edge_row = r == cr - k || r == cr + k;
        for (std::int64_t c = cc - k; c <= cc + k; c += (edge_row || k == 0) ? 1 : 2 * k) {
          if (c < 0 || c >= static_cast<std::int64_t>(cw)) continue;
          const std::size_t cell = static_cast<std::size_t>(r) * cw + static_cast<std::size_t>(c);
          for (std::uint32_t s = start[cell]; s < start[cell + 1]; ++s) {
            const BridgeEnd& b = ends[slot[s]];
            if (b.comp <= a.comp) continue;  // each pair once, from its first component
            // The squared distance, exact in integers, rules out most pairs
            // before the distance itself is taken: below 2^49 distinct squares
            // give distances far more than a rounding error apart.
            const std::int64_t dr = static_cast<std::int64_t>(a.p.row) - static_cast<std::int64_t>(b.p.row);
            const std::int64_t dc = static_cast<std::int64_t>(a.p.col) - static_cast<std::int64_t>(b.p.col);
            const std::int64_t sq = dr * dr + dc * dc;
            if ((found && sq > best_sq) || static_cast<double>(sq) > gap_sq) continue;
            const double d = std::hypot(static_cast<double>(dr), static_cast<double>(dc));
            if (d > gap) continue;
            if (!found || d < best || (d == best && met_before(a, b, ends[best_a], ends[best_b]))) {
              found = true;
              best = d;
              best_sq = sq;
              best_a = a.order;
              best_b = b.order;
            }
          }
        }
      }
    }
  }
  if (!found) return std::nullopt;
  return std::pair<Pixel, Pixel>{ends[best_a].p, ends[best_b].p};
}

}  // namespace

PixelSet bridge_skeleton_gaps(const PixelSet& skeleton, double gap) {
  PixelSet work = skeleton;
  if (!(gap > 0)) return work;
  const std::uint64_t h = work.height, w = work.width;
  // Each round finds the same components and endpoints as
  // connected_components_skeleton and skeleton_component_endpoints would
  // (components numbered in the order of their first pixel in row-major
  // order, the endpoints of each in row-major order), but walks only the
  // set's own pixels, kept in one sorted list, with flat labels and one
  // queue: a round costs in proportion to the skeleton, not the grid. Every
  // neighbour of a pixel in the set is in its component, so its neighbour
  // count within the component is its count within the set.
  std::vector<Pixel> pixels;
  for (std::uint64_t i = 0; i < work.on.size(); ++i) {
    if (work.on[i]) pixels.push_back(work.pixel(i));
  }
  std::vector<std::uint32_t> label(work.on.size(), 0);  // component number + 1, for this round
  std::vector<std::uint8_t> degree(work.on.size(), 0);  // neighbours within the set, for this round
  std::vector<Pixel> queue, added_pixels, merged, end_pixels;
  std::vector<std::uint32_t> end_count;
  std::vector<BridgeEnd> ends;
  // Calls f(neighbour) for every neighbour of p within the set.
  auto for_neighbors = [&](Pixel p, auto&& f) {
    for (const auto& o : NEIGHBOR_OFFSETS) {
      if ((o[0] < 0 && p.row == 0) || (o[1] < 0 && p.col == 0) || (o[0] > 0 && p.row + 1 >= h) ||
          (o[1] > 0 && p.col + 1 >= w))
        continue;
      const Pixel n{p.row + static_cast<std::uint64_t>(static_cast<std::int64_t>(o[0])),
                    p.col + static_cast<std::uint64_t>(static_cast<std::int64_t>(o[1]))};
      if (work.on[n.row * w + n.col]) f(n);
    }
  };
  for (int round = 0; round < 128; ++round) {
    for (Pixel p : pixels) label[p.row * w + p.col] = 0;
    std::uint32_t comps = 0;
    for (Pixel p : pixels) {
      if (label[p.row * w + p.col]) continue;
      label[p.row * w + p.col] = ++comps;
      queue.assign(1, p);
      for (std::size_t q = 0; q < queue.size(); ++q) {
        std::uint8_t count = 0;
        for_neighbors(queue[q], [&](Pixel n) {
          ++count;
          std::uint32_t& l = label[n.row * w + n.col];
          if (!l) {
            l = comps;
            queue.push_back(n);
          }
        });
        degree[queue[q].row * w + queue[q].col] = count;
      }
    }
    if (comps < 2) break;
    // The endpoints, grouped by component (a stable counting sort keeps the
    // row-major order within each).
    end_count.assign(comps + 1, 0);
    end_pixels.clear();
    for (Pixel p : pixels) {
      if (degree[p.row * w + p.col] < 2) {
        end_pixels.push_back(p);
        ++end_count[label[p.row * w + p.col]];
      }
    }
    for (std::uint32_t k = 1; k <= comps; ++k) end_count[k] += end_count[k - 1];
    ends.resize(end_pixels.size());
    for (Pixel p : end_pixels) {
      const std::uint32_t comp = label[p.row * w + p.col] - 1;
      const std::uint32_t at = end_count[comp]++;
      ends[at] = {p, comp, at};
    }
    const auto pair = closest_ends(ends, work, gap);
    if (!pair) break;
    // Bresenham's line from a to b.
    std::int64_t r = static_cast<std::int64_t>(pair->first.row), c = static_cast<std::int64_t>(pair->first.col);
    const std::int64_t br = static_cast<std::int64_t>(pair->second.row), bc = static_cast<std::int64_t>(pair->second.col);
    const std::int64_t dc = std::llabs(bc - c), dr = -std::llabs(br - r);
    const std::int64_t sc = c < bc ? 1 : -1, sr = r < br ? 1 : -1;
    std::int64_t err = dc + dr;
    added_pixels.clear();
    for (;;) {
      if (r >= 0 && c >= 0 && static_cast<std::uint64_t>(r) < work.height && static_cast<std::uint64_t>(c) < work.width) {
        const Pixel p{static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c)};
        if (!work.on[p.row * w + p.col]) added_pixels.push_back(p);
        work.on[p.row * w + p.col] = 1;
      }
      if (r == br && c == bc) break;
      const std::int64_t e2 = 2 * err;
      if (e2 >= dr) {
        err += dr;
        c += sc;
      }
      if (e2 <= dc) {
        err += dc;
        r += sr;
      }
    }
    if (added_pixels.empty()) break;
    std::sort(added_pixels.begin(), added_pixels.end());
    merged.resize(pixels.size() + added_pixels.size());
    std::merge(pixels.begin(), pixels.end(), added_pixels.begin(), added_pixels.end(), merged.begin());
    pixels.swap(merged);
  }
  return work;
}

double chain_length(const Chain& chain) {
  double total = 0;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    total += std::hypot(static_cast<double>(chain[i].col) - static_cast<double>(chain[i - 1].col),
                        static_cast<double>(chain[i].row) - static_cast<double>(chain[i - 1].row));
  }
  return total;
}

Pixel cluster_representative(const std::vector<Pixel>& cluster) {
  double mr = 0, mc = 0;
  for (Pixel p : cluster) {
    mr += static_cast<double>(p.row);
    mc += static_cast<double>(p.col);
  }
  mr /= static_cast<double>(cluster.size());
  mc /= static_cast<double>(cluster.size());
  Pixel best = cluster.front();
  double best_d = std::numeric_limits<double>::infinity();
  for (Pixel p : cluster) {
    const double d = std::hypot(static_cast<double>(p.row) - mr, static_cast<double>(p.col) - mc);
    if (d < best_d || (d == best_d && p < best)) {
      best_d = d;
      best = p;
    }
  }
  return best;
}

namespace {

// Breadth-first search state shared by the components of one trace: the
// predecessor of each reached pixel, valid where `stamp` holds the current
// search's number.
struct Search {
  explicit Search(std::size_t n) : pred(n, 0), stamp(n, 0) {}
  std::vector<std::uint32_t> pred;
  std::vector<std::uint32_t> stamp;
  std::uint32_t current = 0;
};

// The last pixel taken from the queue of a search from `start`.
Pixel farthest_bfs(const PixelSet& set, Pixel start, Search& s) {
  ++s.current;
  std::deque<Pixel> queue{start};
  const std::uint64_t si = set.index(start);
  s.stamp[si] = s.current;
  s.pred[si] = static_cast<std::uint32_t>(si);
  Pixel last = start;
  while (!queue.empty()) {
    last = queue.front();
    queue.pop_front();
    for (Pixel n : skeleton_neighbors(set, last)) {
      const std::uint64_t k = set.index(n);
      if (s.stamp[k] == s.current) continue;
      s.stamp[k] = s.current;
      s.pred[k] = static_cast<std::uint32_t>(set.index(last));
      queue.push_back(n);
    }
  }
  return last;
}

Chain farthest_path(const PixelSet& set, const std::vector<Pixel>& comp, Search& s) {
  const auto ends = skeleton_component_endpoints(comp, set);
  const Pixel start = ends.empty() ? comp.front() : ends.front();
  const Pixel a = farthest_bfs(set, start, s);
  const Pixel b = farthest_bfs(set, a, s);
  Chain chain;
  std::uint64_t i = set.index(b);
  const std::uint64_t ai = set.index(a);
  for (;;) {
    chain.push_back(set.pixel(i));
    if (i == ai) break;
    i = s.pred[i];
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void trace_branches(const PixelSet& set, const std::vector<Pixel>& comp, std::vector<std::int32_t>& cluster_of,
                    std::vector<Chain>& out) {
  auto degree = [&](Pixel p) { return skeleton_neighbors(set, p).size(); };
  std::vector<Pixel> nodes;
  for (Pixel p : comp) {
    if (degree(p) != 2) nodes.push_back(p);
  }
  if (nodes.empty()) {
    // A closed loop, walked once around from its smallest pixel.
    const Pixel start = comp.front();
    const auto first = sorted_neighbors(set, start);
    if (first.empty()) {
      out.push_back({start});
      return;
    }
    Chain chain{start};
    std::unordered_set<std::uint64_t> visited{set.index(start)};
    Pixel prev = start, cur = first.front();
    std::size_t steps = 0;
    const std::size_t limit = comp.size() + 2;
    for (;;) {
      chain.push_back(cur);
      if (cur == start) break;
      visited.insert(set.index(cur));
      std::vector<Pixel> cand;
      for (Pixel n : sorted_neighbors(set, cur)) {
        if (n != prev) cand.push_back(n);
      }
      ++steps;
      if (cand.empty()) break;
      std::optional<Pixel> next;
      for (Pixel n : cand) {
        if (!visited.count(set.index(n))) {
          next = n;
          break;
        }
      }
      if (!next) {
        const bool all = visited.size() == comp.size();
        next = all && std::find(cand.begin(), cand.end(), start) != cand.end() ? start : cand.front();
      }
      prev = cur;
      cur = *next;
      if (steps >= limit) break;
    }
    if (chain.back() != start && visited.size() == comp.size()) chain.push_back(start);
    out.push_back(std::move(chain));
    return;
  }
  // Clusters of 8-connected nodes, each with its representative.
  std::vector<std::vector<Pixel>> clusters;
  for (Pixel p : nodes) {
    if (cluster_of[set.index(p)] >= 0) continue;
    const auto id = static_cast<std::int32_t>(clusters.size());
    std::vector<Pixel> cluster{p};
    cluster_of[set.index(p)] = id;
    for (std::size_t q = 0; q < cluster.size(); ++q) {
      for (Pixel n : skeleton_neighbors(set, cluster[q])) {
        std::int32_t& c = cluster_of[set.index(n)];
        if (c >= 0 || degree(n) == 2) continue;
        c = id;
        cluster.push_back(n);
      }
    }
    std::sort(cluster.begin(), cluster.end());
    clusters.push_back(std::move(cluster));
  }
  std::vector<Pixel> reps;
  for (const auto& cl : clusters) reps.push_back(cluster_representative(cl));
  auto is_node = [&](Pixel p) { return cluster_of[set.index(p)] >= 0; };
  std::unordered_set<std::uint64_t> visited;
  const std::size_t limit = comp.size() + 2;
  for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
    for (Pixel p : clusters[ci]) {
      for (Pixel n : sorted_neighbors(set, p)) {
        if (cluster_of[set.index(n)] == static_cast<std::int32_t>(ci)) continue;
        if (!visited.insert(edge_key(set, p, n)).second) continue;
        Chain chain{reps[ci], p, n};
        Pixel cur = n, prev = p;
        for (std::size_t steps = 0; !is_node(cur) && steps < limit; ++steps) {
          std::optional<Pixel> next;
          for (Pixel m : sorted_neighbors(set, cur)) {
            if (m != prev) {
              next = m;
              break;
            }
          }
          if (!next) break;
          visited.insert(edge_key(set, cur, *next));
          chain.push_back(*next);
          prev = cur;
          cur = *next;
        }
        if (is_node(cur)) {
          const Pixel rep = reps[static_cast<std::size_t>(cluster_of[set.index(cur)])];
          if (chain.back() != rep) chain.push_back(rep);
        }
        out.push_back(std::move(chain));
      }
    }
  }
  for (Pixel p : nodes) cluster_of[set.index(p)] = -1;
}

}  // namespace

std::vector<Chain> trace_skeleton(const PixelSet& skeleton, std::string_view mode, double min_length) {
  const bool longest = mode == "longest";
  std::vector<Chain> chains;
  const auto comps = connected_components_skeleton(skeleton);
  if (longest) {
    Search search(skeleton.on.size());
    for (const auto& comp : comps) chains.push_back(farthest_path(skeleton, comp, search));
  } else {
    std::vector<std::int32_t> cluster_of(skeleton.on.size(), -1);
    for (const auto& comp : comps) trace_branches(skeleton, comp, cluster_of, chains);
  }
  std::vector<std::pair<double, Chain>> all;
  all.reserve(chains.size());
  for (auto& c : chains) {
    const double len = chain_length(c);
    all.emplace_back(len, std::move(c));
  }
  auto by_length = [](const auto& a, const auto& b) { return a.first > b.first; };
  std::vector<std::pair<double, Chain>> kept;
  for (auto& c : all) {
    if (c.first >= min_length) kept.push_back(std::move(c));
  }
  if (kept.empty()) {
    std::stable_sort(all.begin(), all.end(), by_length);
    if (!all.empty()) kept.push_back(std::move(all.front()));
  }
  std::stable_sort(kept.begin(), kept.end(), by_length);
  if (longest && kept.size() > 1) kept.resize(1);
  std::vector<Chain> out;
  out.reserve(kept.size());
  for (auto& c : kept) out.push_back(std::move(c.second));
  return out;
}

}  // namespace lirk::centerline
