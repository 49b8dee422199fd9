// Pixel sets and the skeleton: Zhang-Suen thinning, chamfer distances and
// the stroke-width estimate from them.
#include <algorithm>
#include <array>

#include "base/number.h"
#include "centerline/centerline.h"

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

}  // namespace

Result<PixelSet> zhang_suen_thin(const PixelSet& mask) {
  PixelSet skel(mask.height, mask.width);
  std::copy(mask.on.begin(), mask.on.end(), skel.on.begin());
  // Only pixels whose neighbourhood changed since they were last examined in
  // a sub-iteration can qualify there now; each sub-iteration keeps its own
  // list of such pixels (bit 1 and bit 2 of `queued` say who is listed).
  // At the start only pixels with at least two outside neighbours can
  // qualify (B <= 6); the others join when a neighbour goes. Indices fit in
  // 32 bits (limits::kMaxRasterPixels).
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

std::vector<Pixel> sorted_neighbors(const PixelSet& set, Pixel p) { return neighbors_in(set, p, kSortedOffsets); }

}  // namespace lirk::centerline
