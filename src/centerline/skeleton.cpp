// Thinning, distances, the stroke-width estimate, gap bridging and chain
// tracing on pixel sets.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>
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

// For each neighbourhood of a pixel (bit k set when the neighbour at
// NEIGHBOR_OFFSETS[k] is in the set), whether the pixel may be removed in
// sub-iteration 1 (bit 0) and in sub-iteration 2 (bit 1): two to six
// neighbours, exactly one change from outside to inside going around, and
// the sub-iteration's two products of opposite neighbours zero.
constexpr std::array<std::uint8_t, 256> kRemovable = [] {
  std::array<std::uint8_t, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int p[8];
    for (int k = 0; k < 8; ++k) p[k] = (m >> k) & 1;
    const int b = p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
    int a = 0;
    for (int k = 0; k < 8; ++k) a += p[k] == 0 && p[(k + 1) % 8] == 1;
    if (b < 2 || b > 6 || a != 1) continue;
    if (p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0) t[static_cast<std::size_t>(m)] |= 1;
    if (p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0) t[static_cast<std::size_t>(m)] |= 2;
  }
  return t;
}();

// The neighbourhood of pixel i (not on the grid's border) as kRemovable reads it.
inline std::size_t neighbourhood(const std::uint8_t* o, std::uint64_t i, std::uint64_t w) {
  return static_cast<std::size_t>((o[i - w] != 0) | (o[i - w + 1] != 0) << 1 | (o[i + 1] != 0) << 2 |
                                  (o[i + w + 1] != 0) << 3 | (o[i + w] != 0) << 4 | (o[i + w - 1] != 0) << 5 |
                                  (o[i - 1] != 0) << 6 | (o[i - w - 1] != 0) << 7);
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
  PixelSet skel(mask.height, mask.width);
  std::copy(mask.on.begin(), mask.on.end(), skel.on.begin());
  // Only pixels whose neighbourhood changed since they were last examined in
  // a sub-iteration can qualify there now; each sub-iteration keeps its own
  // list of such pixels (bit 1 and bit 2 of `queued` say who is listed).
  // At the start only pixels with at least two outside neighbours can
  // qualify (B <= 6); the others join when a neighbour goes. Indices fit in
  // 32 bits (kMaxRasterPixels).
  // Bit 4 of `queued` marks the grid's border, whose pixels never qualify.
  constexpr std::uint8_t kBorder = 4;
  std::vector<std::uint8_t> queued = zeroed_vector<std::uint8_t>(skel.on.size());
  std::vector<std::uint32_t> todo[2];
  const std::uint64_t w = skel.width, h = skel.height;
  if (!queued.empty()) {
    for (std::uint64_t c = 0; c < w; ++c) {
      queued[c] |= kBorder;
      queued[(h - 1) * w + c] |= kBorder;
    }
    for (std::uint64_t r = 0; r < h; ++r) {
      queued[r * w] |= kBorder;
      queued[r * w + w - 1] |= kBorder;
    }
  }
  for (std::uint64_t i = 0; i < skel.on.size(); ++i) {
    if (!skel.on[i]) continue;
    if (!(queued[i] & kBorder)) {
      const std::uint8_t* o = skel.on.data();
      const int b = (o[i - w - 1] != 0) + (o[i - w] != 0) + (o[i - w + 1] != 0) + (o[i - 1] != 0) + (o[i + 1] != 0) +
                    (o[i + w - 1] != 0) + (o[i + w] != 0) + (o[i + w + 1] != 0);
      if (b > 6) continue;
    }
    todo[0].push_back(static_cast<std::uint32_t>(i));
    todo[1].push_back(static_cast<std::uint32_t>(i));
    queued[i] |= 3;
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
        if (skel.on[i] && !(queued[i] & kBorder) && (kRemovable[neighbourhood(skel.on.data(), i, w)] & bit))
          removed.push_back(i);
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
  // Eight bytes a pixel, on huge pages where the kernel offers them.
  std::vector<double> d = zeroed_vector<double>(h * w);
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
  std::vector<std::uint8_t> seen = zeroed_vector<std::uint8_t>(set.on.size());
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

// A pair of endpoints (grid indices) and their distance.
struct EndPair {
  std::uint32_t a = 0, b = 0;
  double d = 0;
};

// The working set of the bridging with its components and neighbour counts.
// Components are a union-find forest whose root is always the component's
// first pixel in row-major order, so comparing roots compares components in
// the order a row-major walk discovers them; the endpoints of a component in
// row-major order are those with smaller grid indices first. Bridges only add
// pixels, so components only merge and neighbour counts only grow: a pixel
// that stops being an endpoint never becomes one again, and a pair of
// endpoints once ruled out stays out. Grid indices fit in 32 bits (the
// pipeline's grids hold at most kMaxRasterPixels).
class Bridging {
 public:
  Bridging(PixelSet& set, double gap)
      : set_(set),
        h_(set.height),
        w_(set.width),
        gap_(gap),
        parent_(zeroed_vector<std::uint32_t>(set.on.size())),
        degree_(zeroed_vector<std::uint8_t>(set.on.size())) {
    for (std::uint64_t r = 0; r < h_; ++r) {
      for (std::uint64_t c = 0; c < w_; ++c) {
        const std::uint64_t i = r * w_ + c;
        if (!set_.on[i]) continue;
        parent_[i] = static_cast<std::uint32_t>(i);
        ++comps_;
        // The neighbours met earlier in the walk: W, NW, N, NE.
        if (c > 0 && set_.on[i - 1]) unite(i, i - 1);
        if (r > 0) {
          if (c > 0 && set_.on[i - w_ - 1]) unite(i, i - w_ - 1);
          if (set_.on[i - w_]) unite(i, i - w_);
          if (c + 1 < w_ && set_.on[i - w_ + 1]) unite(i, i - w_ + 1);
        }
      }
    }
    for (std::uint64_t i = 0; i < set_.on.size(); ++i) {
      if (!set_.on[i]) continue;
      int count = 0;
      for_neighbors(i, [&count](std::uint64_t) { ++count; });
      degree_[i] = static_cast<std::uint8_t>(count);
      if (count < 2) ends_.push_back(static_cast<std::uint32_t>(i));
    }
  }

  std::uint64_t components() const { return comps_; }

  // The pair to bridge among `pending` (pairs at one squared distance):
  // dead pairs are dropped from it; of the rest the closest, ties going to
  // the pair met first over components (first, then second), then the
  // endpoint of the first, then that of the second. The pair comes back with
  // its first endpoint in the first component.
  std::optional<EndPair> choose(std::vector<EndPair>& pending) {
    std::optional<EndPair> best;
    std::uint32_t best_ra = 0, best_rb = 0;
    std::size_t kept = 0;
    for (EndPair p : pending) {
      if (degree_[p.a] >= 2 || degree_[p.b] >= 2) continue;
      std::uint32_t ra = find(p.a), rb = find(p.b);
      if (ra == rb) continue;
      pending[kept++] = p;
      if (ra > rb) {
        std::swap(ra, rb);
        std::swap(p.a, p.b);
      }
      if (!best || p.d < best->d ||
          (p.d == best->d && std::tie(ra, rb, p.a, p.b) < std::tie(best_ra, best_rb, best->a, best->b))) {
        best = p;
        best_ra = ra;
        best_rb = rb;
      }
    }
    pending.resize(kept);
    return best;
  }

  // Every pair of endpoints of different components within the gap at the
  // smallest squared distance any such pair has. The endpoints are bucketed
  // into square cells about as wide as the gap (4 to 16 pixels), and each
  // endpoint searches outward ring by ring only as far as the best distance
  // found so far allows; each pair is found from its endpoint with the
  // smaller index.
  void closest_pairs(std::vector<EndPair>& out) {
    out.clear();
    std::size_t alive = 0;
    for (std::uint32_t e : ends_) {
      if (degree_[e] < 2) ends_[alive++] = e;
    }
    ends_.resize(alive);
    const std::uint64_t cell_size = gap_ < 4 ? 4 : gap_ > 16 ? 16 : static_cast<std::uint64_t>(std::ceil(gap_));
    const std::uint64_t cw = w_ / cell_size + 1, ch = h_ / cell_size + 1;
    auto cell_of = [&](std::uint32_t e) { return (e / w_ / cell_size) * cw + (e % w_) / cell_size; };
    std::vector<std::uint32_t> start(cw * ch + 1, 0);
    for (std::uint32_t e : ends_) ++start[cell_of(e) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::uint32_t> slot(ends_.size());
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::uint32_t e : ends_) slot[fill[cell_of(e)]++] = e;
    }
    double best = gap_;
    const double gap_sq = gap_ * gap_ * (1 + 1e-9);
    std::int64_t best_sq = -1;
    for (std::uint32_t a : ends_) {
      const auto ar = static_cast<std::int64_t>(a / w_), ac = static_cast<std::int64_t>(a % w_);
      const std::int64_t cr = ar / static_cast<std::int64_t>(cell_size), cc = ac / static_cast<std::int64_t>(cell_size);
      const std::uint32_t root = find(a);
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
              const std::uint32_t b = slot[s];
              if (b <= a) continue;
              // The squared distance, exact in integers, rules out most pairs
              // before the distance itself is taken: below 2^49 distinct
              // squares give distances far more than a rounding error apart.
              const std::int64_t dr = ar - static_cast<std::int64_t>(b / w_);
              const std::int64_t dc = ac - static_cast<std::int64_t>(b % w_);
              const std::int64_t sq = dr * dr + dc * dc;
              if ((best_sq >= 0 && sq > best_sq) || static_cast<double>(sq) > gap_sq) continue;
              if (find(b) == root) continue;
              const double d = std::hypot(static_cast<double>(dr), static_cast<double>(dc));
              if (d > gap_) continue;
              if (best_sq < 0 || sq < best_sq) {
                out.clear();
                best_sq = sq;
                best = d;
              }
              out.push_back({a, b, d});
            }
          }
        }
      }
    }
  }

  // Adds the new pixels of a bridge (distinct, not yet in the set).
  void add(const std::vector<std::uint64_t>& pixels) {
    constexpr std::uint8_t kNew = 255;  // marks the new pixels while counting
    for (std::uint64_t p : pixels) {
      set_.on[p] = 1;
      parent_[p] = static_cast<std::uint32_t>(p);
      degree_[p] = kNew;
      ++comps_;
    }
    counts_.clear();
    for (std::uint64_t p : pixels) {
      int count = 0;
      for_neighbors(p, [&](std::uint64_t n) {
        ++count;
        if (degree_[n] != kNew) ++degree_[n];
        unite(p, n);
      });
      counts_.push_back(static_cast<std::uint8_t>(count));
    }
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      degree_[pixels[k]] = counts_[k];
      if (counts_[k] < 2) ends_.push_back(static_cast<std::uint32_t>(pixels[k]));
    }
  }

 private:
  std::uint32_t find(std::uint64_t x) {
    auto i = static_cast<std::uint32_t>(x);
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void unite(std::uint64_t x, std::uint64_t y) {
    const std::uint32_t a = find(x), b = find(y);
    if (a == b) return;
    if (a < b) parent_[b] = a;
    else parent_[a] = b;
    --comps_;
  }
  // Calls f(neighbour index) for every neighbour of pixel i within the set.
  template <class F>
  void for_neighbors(std::uint64_t i, F&& f) const {
    const std::uint64_t r = i / w_, c = i % w_;
    for (const auto& o : NEIGHBOR_OFFSETS) {
      if ((o[0] < 0 && r == 0) || (o[1] < 0 && c == 0) || (o[0] > 0 && r + 1 >= h_) || (o[1] > 0 && c + 1 >= w_))
        continue;
      const std::uint64_t n = (r + static_cast<std::uint64_t>(static_cast<std::int64_t>(o[0]))) * w_ + c +
                              static_cast<std::uint64_t>(static_cast<std::int64_t>(o[1]));
      if (set_.on[n]) f(n);
    }
  }

  PixelSet& set_;
  std::uint64_t h_, w_;
  double gap_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint8_t> degree_;  // neighbours within the set
  std::vector<std::uint32_t> ends_;   // endpoints, and pixels that were ones
  std::vector<std::uint8_t> counts_;
  std::uint64_t comps_ = 0;
};

}  // namespace

PixelSet bridge_skeleton_gaps(const PixelSet& skeleton, double gap) {
  PixelSet work = skeleton;
  if (!(gap > 0)) return work;
  // Every round joins the closest pair of endpoints of different components
  // (as connected_components_skeleton and skeleton_component_endpoints give
  // them on the working set), ties going to the pair met first. The pairs at
  // the smallest distance are found once and kept: no pair closer than they
  // can come up later, so the next rounds only drop the ones that died,
  // until none is left and the next distance is searched.
  Bridging state(work, gap);
  std::vector<EndPair> pending;
  std::vector<std::uint64_t> added;
  for (int round = 0; round < 128; ++round) {
    if (state.components() < 2) break;
    auto pair = state.choose(pending);
    if (!pair) {
      state.closest_pairs(pending);
      pair = state.choose(pending);
    }
    if (!pair) break;
    // Bresenham's line from a to b.
    const std::uint64_t w = work.width;
    std::int64_t r = static_cast<std::int64_t>(pair->a / w), c = static_cast<std::int64_t>(pair->a % w);
    const std::int64_t br = static_cast<std::int64_t>(pair->b / w), bc = static_cast<std::int64_t>(pair->b % w);
    const std::int64_t dc = std::llabs(bc - c), dr = -std::llabs(br - r);
    const std::int64_t sc = c < bc ? 1 : -1, sr = r < br ? 1 : -1;
    std::int64_t err = dc + dr;
    added.clear();
    for (;;) {
      if (r >= 0 && c >= 0 && static_cast<std::uint64_t>(r) < work.height && static_cast<std::uint64_t>(c) < w) {
        const std::uint64_t i = static_cast<std::uint64_t>(r) * w + static_cast<std::uint64_t>(c);
        if (!work.on[i]) added.push_back(i);  // the line never comes back to a pixel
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
    if (added.empty()) break;
    state.add(added);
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
  explicit Search(std::size_t n) : pred(zeroed_vector<std::uint32_t>(n)), stamp(zeroed_vector<std::uint32_t>(n)) {}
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

std::size_t degree(const PixelSet& set, Pixel p) { return skeleton_neighbors(set, p).size(); }

// A component whose every pixel has two neighbours: a closed loop, walked
// once around from its smallest pixel.
Chain walk_loop(const PixelSet& set, const std::vector<Pixel>& comp) {
  const Pixel start = comp.front();
  const auto first = sorted_neighbors(set, start);
  if (first.empty()) return {start};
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
  return chain;
}

// The 8-connected clusters of the nodes (pixels without exactly two
// neighbours), each sorted; cluster_of gets each node's cluster.
std::vector<std::vector<Pixel>> node_clusters(const PixelSet& set, const std::vector<Pixel>& nodes,
                                              std::vector<std::int32_t>& cluster_of) {
  std::vector<std::vector<Pixel>> clusters;
  for (Pixel p : nodes) {
    if (cluster_of[set.index(p)] >= 0) continue;
    const auto id = static_cast<std::int32_t>(clusters.size());
    std::vector<Pixel> cluster{p};
    cluster_of[set.index(p)] = id;
    for (std::size_t q = 0; q < cluster.size(); ++q) {
      for (Pixel n : skeleton_neighbors(set, cluster[q])) {
        std::int32_t& c = cluster_of[set.index(n)];
        if (c >= 0 || degree(set, n) == 2) continue;
        c = id;
        cluster.push_back(n);
      }
    }
    std::sort(cluster.begin(), cluster.end());
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

// The branch that leaves node p of a cluster (whose representative is
// `rep`) towards n: along the pixels of two neighbours up to the next
// node, whose cluster's representative ends it. Every step it takes is
// marked in `visited`.
Chain follow_branch(const PixelSet& set, Pixel rep, Pixel p, Pixel n, const std::vector<std::int32_t>& cluster_of,
                    const std::vector<Pixel>& reps, std::unordered_set<std::uint64_t>& visited, std::size_t limit) {
  auto is_node = [&](Pixel q) { return cluster_of[set.index(q)] >= 0; };
  Chain chain{rep, p, n};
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
    const Pixel end = reps[static_cast<std::size_t>(cluster_of[set.index(cur)])];
    if (chain.back() != end) chain.push_back(end);
  }
  return chain;
}

// Every branch of a component, from each node cluster along each way out
// not taken yet; a component without nodes is a loop. cluster_of is -1
// everywhere before and after.
void trace_branches(const PixelSet& set, const std::vector<Pixel>& comp, std::vector<std::int32_t>& cluster_of,
                    std::vector<Chain>& out) {
  std::vector<Pixel> nodes;
  for (Pixel p : comp) {
    if (degree(set, p) != 2) nodes.push_back(p);
  }
  if (nodes.empty()) {
    out.push_back(walk_loop(set, comp));
    return;
  }
  const std::vector<std::vector<Pixel>> clusters = node_clusters(set, nodes, cluster_of);
  std::vector<Pixel> reps;
  for (const auto& cl : clusters) reps.push_back(cluster_representative(cl));
  std::unordered_set<std::uint64_t> visited;
  const std::size_t limit = comp.size() + 2;
  for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
    for (Pixel p : clusters[ci]) {
      for (Pixel n : sorted_neighbors(set, p)) {
        if (cluster_of[set.index(n)] == static_cast<std::int32_t>(ci)) continue;
        if (!visited.insert(edge_key(set, p, n)).second) continue;
        out.push_back(follow_branch(set, reps[ci], p, n, cluster_of, reps, visited, limit));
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
