// Colour grouping: which pixels are traced, and the group (colour) of each.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "trace/trace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.h"
#include "base/limits.h"
#include "base/unicode.h"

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
    if (list.size() > limits::kPlainNearestColors) grid_.emplace(list);
  }
  std::uint32_t operator()(const Color& c) const { return grid_ ? grid_->nearest(c) : nearest(c, list_); }

 private:
  const std::vector<Color>& list_;
  std::optional<ColorGrid> grid_;
};

// A flat map from 24-bit colour keys to indices (open addressing, linear
// probing): one probe for most pixels.
class KeyIndex {
 public:
  KeyIndex() : slots_(std::size_t{1} << 10, kEmpty) {}

  // The index of `key`; a new key gets `next` and sets `fresh`.
  std::uint32_t find_or_add(std::uint32_t key, std::uint32_t next, bool& fresh) {
    std::size_t at = home(key);
    for (;; at = (at + 1) & mask()) {
      const std::uint64_t e = slots_[at];
      if (e == kEmpty) break;
      if (static_cast<std::uint32_t>(e >> 32) == key) {
        fresh = false;
        return static_cast<std::uint32_t>(e);
      }
    }
    fresh = true;
    slots_[at] = (std::uint64_t{key} << 32) | next;
    if (++size_ * 2 > slots_.size()) grow();
    return next;
  }

  // The index of a key that is present.
  std::uint32_t find(std::uint32_t key) const {
    for (std::size_t at = home(key);; at = (at + 1) & mask()) {
      const std::uint64_t e = slots_[at];
      if (static_cast<std::uint32_t>(e >> 32) == key) return static_cast<std::uint32_t>(e);
    }
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(std::uint32_t key) const {
    return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 40) & mask();
  }
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, kEmpty);
    old.swap(slots_);
    for (std::uint64_t e : old) {
      if (e == kEmpty) continue;
      std::size_t at = home(static_cast<std::uint32_t>(e >> 32));
      while (slots_[at] != kEmpty) at = (at + 1) & mask();
      slots_[at] = e;
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

// The same for keys below a small bound: a plain table.
class DenseIndex {
 public:
  explicit DenseIndex(std::size_t keys) : table_(keys, kNone) {}
  std::uint32_t find_or_add(std::uint32_t key, std::uint32_t next, bool& fresh) {
    std::uint32_t& e = table_[key];
    fresh = e == kNone;
    if (fresh) e = next;
    return e;
  }
  std::uint32_t find(std::uint32_t key) const { return table_[key]; }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  std::vector<std::uint32_t> table_;
};

// Which pixels are visible, and the colour key each visible one is grouped by.
struct Visibility {
  std::uint8_t alpha_threshold;
  std::uint8_t white_threshold;
  bool drop_white;
  [[gnu::always_inline]] bool operator()(const Rgba& px) const {
    const bool white = px[0] >= white_threshold && px[1] >= white_threshold && px[2] >= white_threshold;
    return px[3] >= alpha_threshold && !(drop_white && white);
  }
};

// Writes the labels: each visible pixel's key through the distinct-key index
// and `remap` to its group. Kept out of line, as find_keys is: each pixel
// loop then has a function to itself. Under callgrind, the grouping for the
// traces of a 1024-pixel icon render (modes alpha, palette and exact at the
// default quantize, and max_colors 3; each traced and reported) takes 190.2M
// instructions so, 200M with either loop inlined into group_by, 208M with
// both, and 198.5M when the steps were one function; with the palette or
// finer levels (the hashed index) the figures stay within 0.2%.
template <class T, class Key, class Index>
[[gnu::noinline]] PixelGroups::Labels<T> write_labels(const ImageCore& image, std::uint64_t n,
                                                      const Visibility& visible, Key key_of, const Index& index,
                                                      const std::vector<std::uint32_t>& remap) {
  PixelGroups::Labels<T> labels(static_cast<std::size_t>(n));
  T* out = labels.data();
  const Rgba* px = image.pixels.data();
  constexpr T kNone = LabelBits<T>::kNoGroup;
  if (remap.size() == 1 || std::all_of(remap.begin(), remap.end(), [&](std::uint32_t g) { return g == remap[0]; })) {
    const T only = static_cast<T>(remap[0]);
    const Visibility seen_by = visible;
    for (std::uint64_t i = 0; i < n; ++i) out[i] = seen_by(px[i]) ? only : kNone;
    return labels;
  }
  std::uint32_t last_key = 0xffffffffu;
  T last = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!visible(px[i])) {
      out[i] = kNone;
      continue;
    }
    const std::uint32_t key = key_of(px[i]);
    if (key != last_key) {
      last_key = key;
      last = static_cast<T>(remap[index.find(key)]);
    }
    out[i] = last;
  }
  return labels;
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
  Color c{};
  bool ok = s.size() == 6;
  for (std::size_t k = 0; ok && k < 3; ++k) {
    const int hi = hex_digit_value(s[2 * k]);
    const int lo = hex_digit_value(s[2 * k + 1]);
    ok = hi >= 0 && lo >= 0;
    c[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  if (!ok) return fail(cat("Invalid palette color: ", text));
  return c;
}

namespace {

// The distinct keys of the visible pixels in order of first appearance,
// with their pixel counts.
struct DistinctKeys {
  std::vector<Color> colors;
  std::vector<std::uint64_t> counts;
};

// Finds the distinct keys: `key_of` gives a visible pixel's key, `color_of`
// turns a key back into the colour it stands for, `index` numbers the keys.
// With `one_group` (mode alpha), the labels of that one group are written
// into `one_labels` on the way, 0 for a visible pixel.
template <class Index, class KeyOf, class ColorOf>
[[gnu::noinline]] DistinctKeys find_keys(const ImageCore& image, const Visibility& visible, Index& index, KeyOf key_of,
                                         ColorOf color_of, bool one_group,
                                         PixelGroups::Labels<std::uint8_t>& one_labels) {
  const std::uint64_t n = image.width * image.height;
  std::vector<Color> colors;
  std::vector<std::uint64_t> counts;
  // Counted run by run: a run of equal keys is one addition.
  std::uint32_t last_key = 0xffffffffu;
  std::uint32_t last_index = 0;
  std::uint64_t run = 0;
  const Visibility seen_by = visible;
  const Rgba* px = image.pixels.data();
  if (one_group) one_labels.resize(static_cast<std::size_t>(n));
  std::uint8_t* marks = one_labels.data();
  bool before_shown = false;  // whether pixel i - 1 is visible
#if defined(__SSE2__)
  // Four pixels at a time while they repeat the pixel before them (what
  // holds for it holds for them: one longer run) or are all below the
  // alpha threshold (hidden whatever their colour). Under callgrind the
  // SSE2 steps take 9.7% fewer instructions of trace_png than a pixel at a
  // time on a 1024 x 1024 icon render in colour (19.0% black and white,
  // 9.3% and 9.6% in modes palette and exact), and 11.7% fewer on a
  // 4096 x 4096 one (21.2%).
  const __m128i below = _mm_set1_epi32(visible.alpha_threshold);
#endif
  for (std::uint64_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
    while (i + 4 <= n) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
      if (i > 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(
                       four, _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i - 1)))) == 0xFFFF) {
        if (before_shown) run += 4;
        if (one_group) std::memset(marks + i, before_shown ? 0 : LabelBits<std::uint8_t>::kNoGroup, 4);
      } else if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_srli_epi32(four, 24), below)) == 0xFFFF) {
        before_shown = false;
        if (one_group) std::memset(marks + i, LabelBits<std::uint8_t>::kNoGroup, 4);
      } else {
        break;
      }
      i += 4;
    }
    if (i == n) break;
#endif
    const Rgba p = px[i];
    const bool shown = seen_by(p);
    before_shown = shown;
    if (one_group) marks[i] = shown ? 0 : LabelBits<std::uint8_t>::kNoGroup;
    if (!shown) continue;
    const std::uint32_t key = key_of(p);
    if (key != last_key) {
      if (run > 0) counts[last_index] += run;
      run = 0;
      bool fresh = false;
      last_index = index.find_or_add(key, static_cast<std::uint32_t>(colors.size()), fresh);
      if (fresh) {
        colors.push_back(color_of(key));
        counts.push_back(0);
      }
      last_key = key;
    }
    ++run;
  }
  if (run > 0) counts[last_index] += run;
  return {std::move(colors), std::move(counts)};
}

// The groups' colours into `colors`, and the group of each distinct key:
// the nearest palette entry; each key its own group (mode exact); the most
// frequent key (mode alpha); or the max_colors most frequent keys, each
// other key joining the nearest of them (mode palette).
Result<std::vector<std::uint32_t>> choose_groups(const DistinctKeys& distinct, const TraceOptionsCore& o,
                                                 std::vector<Color>& colors) {
  std::vector<std::uint32_t> remap(distinct.colors.size(), 0);
  if (!o.palette.empty()) {
    for (const std::string& entry : o.palette) {
      auto c = parse_hex_color(entry);
      if (!c) return std::unexpected(c.error());
      colors.push_back(*c);
    }
    const NearestColor nearest_entry(colors);
    for (std::size_t k = 0; k < distinct.colors.size(); ++k) remap[k] = nearest_entry(distinct.colors[k]);
    return remap;
  }
  if (o.mode == "exact") {
    for (std::uint32_t k = 0; k < remap.size(); ++k) remap[k] = k;
    colors = distinct.colors;
    return remap;
  }
  if (o.mode != "alpha" && o.mode != "palette") return fail("--mode must be palette, alpha, or exact");
  // By count, largest first; equal counts keep their order of first appearance.
  std::vector<std::uint32_t> by_count(distinct.colors.size());
  for (std::uint32_t k = 0; k < by_count.size(); ++k) by_count[k] = k;
  std::stable_sort(by_count.begin(), by_count.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return distinct.counts[a] > distinct.counts[b]; });
  if (o.mode == "alpha") {
    colors.push_back(distinct.colors[by_count[0]]);
    return remap;
  }
  const std::uint64_t keep = std::min<std::uint64_t>(o.max_colors == 0 ? 1 : o.max_colors, distinct.colors.size());
  for (std::uint64_t k = 0; k < keep; ++k) {
    colors.push_back(distinct.colors[by_count[k]]);
    remap[by_count[k]] = static_cast<std::uint32_t>(k);
  }
  const NearestColor nearest_kept(colors);
  for (std::uint64_t k = keep; k < by_count.size(); ++k) {
    remap[by_count[k]] = nearest_kept(distinct.colors[by_count[k]]);
  }
  return remap;
}

// The grouping once each visible pixel has a key (see find_keys): the
// distinct keys, the groups they fall into, and the labels.
template <class Index, class KeyOf, class ColorOf>
Result<PixelGroups> group_by(const ImageCore& image, const TraceOptionsCore& o, Index& index, KeyOf key_of,
                             ColorOf color_of) {
  const std::uint64_t n = image.width * image.height;
  const Visibility visible{o.alpha_threshold, o.white_threshold, o.drop_white};
  // Mode alpha gives one group: its labels are written while the keys are found.
  const bool one_group = o.palette.empty() && o.mode == "alpha";
  PixelGroups::Labels<std::uint8_t> one_labels;
  const DistinctKeys distinct = find_keys(image, visible, index, key_of, color_of, one_group, one_labels);
  if (distinct.colors.empty()) return fail("No visible pixels found");

  PixelGroups g;
  g.width = image.width;
  g.height = image.height;
  auto remap = choose_groups(distinct, o, g.colors);
  if (!remap) return std::unexpected(remap.error());
  g.counts.assign(g.colors.size(), 0);
  for (std::size_t k = 0; k < remap->size(); ++k) g.counts[(*remap)[k]] += distinct.counts[k];

  if (one_group) {
    g.labels = std::move(one_labels);
  } else if (g.colors.size() <= LabelBits<std::uint8_t>::kMaxGroups) {
    g.labels = write_labels<std::uint8_t>(image, n, visible, key_of, index, *remap);
  } else if (g.colors.size() <= LabelBits<std::uint16_t>::kMaxGroups) {
    g.labels = write_labels<std::uint16_t>(image, n, visible, key_of, index, *remap);
  } else {
    g.labels = write_labels<std::uint32_t>(image, n, visible, key_of, index, *remap);
  }
  return g;
}

}  // namespace

Result<PixelGroups> group_pixels(const ImageCore& image, const TraceOptionsCore& o) {
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  const std::uint64_t have = image.pixels.size();
  if (w != 0 && h != 0 && (h > have / w || w * h > have)) {
    return fail("Image has fewer pixels than width times height");
  }
  // An explicit palette takes each pixel's own colour.
  if (!o.palette.empty()) {
    KeyIndex index;
    return group_by(image, o, index, [](const Rgba& px) { return color_key(px[0], px[1], px[2]); }, key_color);
  }
  // The modes take its quantized colour: channel by channel one of a few
  // levels.
  std::array<std::uint8_t, 256> q{};
  const double step = o.quantize == 0 ? 1.0 : static_cast<double>(o.quantize);
  for (int c = 0; c < 256; ++c) q[c] = static_cast<std::uint8_t>(std::min(255.0, std::round(c / step) * step));
  std::array<std::uint32_t, 256> level{};
  std::vector<std::uint8_t> levels{q[0]};
  for (int c = 1; c < 256; ++c) {
    if (q[c] != levels.back()) levels.push_back(q[c]);
    level[c] = static_cast<std::uint32_t>(levels.size() - 1);
  }
  const std::uint32_t count = static_cast<std::uint32_t>(levels.size());
  if (count * count * count <= (1u << 15)) {
    // Few levels: the key is the level triple, numbered through a table.
    std::array<std::uint32_t, 256> kr{}, kg{};
    for (int c = 0; c < 256; ++c) {
      kr[c] = level[c] * count * count;
      kg[c] = level[c] * count;
    }
    DenseIndex index(count * count * count);
    return group_by(
        image, o, index, [&](const Rgba& px) { return kr[px[0]] + kg[px[1]] + level[px[2]]; },
        [&](std::uint32_t key) {
          return Color{levels[key / (count * count)], levels[key / count % count], levels[key % count]};
        });
  }
  KeyIndex index;
  return group_by(image, o, index, [&](const Rgba& px) { return color_key(q[px[0]], q[px[1]], q[px[2]]); }, key_color);
}

}  // namespace lirk::trace
