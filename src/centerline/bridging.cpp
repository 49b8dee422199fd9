// Skeleton components and gap bridging: the 8-connected components of a
// skeleton, their endpoints, and Bresenham bridges between nearby ends.
#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <tuple>

#include "centerline/centerline.h"

namespace lirk::centerline {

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
// pipeline's grids hold at most limits::kMaxRasterPixels).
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
  for (int round = 0; round < limits::kMaxGapBridges; ++round) {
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

}  // namespace lirk::centerline
