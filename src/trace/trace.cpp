#include "trace/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/number.h"
#include "base/unicode.h"
#include "base/xml_text.h"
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
// and `remap` to its group.
template <class T, class Key, class Index>
PixelGroups::Labels<T> write_labels(const ImageCore& image, std::uint64_t n, const Visibility& visible, Key key_of,
                                    const Index& index, const std::vector<std::uint32_t>& remap) {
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

// The three checks both outputs make before looking at any pixel.
Result<void> check_options(const TraceOptionsCore& o, std::string_view curve_message) {
  if (o.curve_mode != "pixel" && o.curve_mode != "exact") return fail(curve_message);
  if (o.max_colors == 0) return fail("--max-colors must be at least 1");
  if (!(o.scale > 0.0)) return fail("--scale must be greater than zero");
  return {};
}

constexpr std::string_view kNoneSurvived = "No traceable components survived --min-area";

void append_point(std::string& out, char command, const LatticePoint& p, std::uint64_t decimals, double scale) {
  out.push_back(command);
  append_number(out, static_cast<double>(p.x) * scale, decimals, false);
  out.push_back(' ');
  append_number(out, static_cast<double>(p.y) * scale, decimals, false);
}

// Appends "M x y L x y ... Z" for `count` points, after a space when `out` is
// not empty.
void append_loop(std::string& out, const LatticePoint* points, std::size_t count, std::uint64_t decimals,
                 double scale) {
  if (!out.empty()) out.push_back(' ');
  append_point(out, 'M', points[0], decimals, scale);
  for (std::size_t k = 1; k < count; ++k) {
    out.push_back(' ');
    append_point(out, 'L', points[k], decimals, scale);
  }
  out.append(" Z");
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

std::string size_text(std::uint64_t pixels, const TraceOptionsCore& o) {
  return fmt_number(static_cast<double>(pixels) * o.scale, o.decimals, false);
}

// Finds and traces the components of labelled pixels. fill() marks a
// component seen a row run at a time and counts it; its loops are then walked
// on the labels alone when its boundary is one simple loop, or else taken from
// a breadth-first walk from its seed (the pixels above, below, left and right
// of each pixel in that order) that collects its edges in the order it reaches
// its pixels and marks them walked. Edges go into one dense lattice of slots:
// a slot holds the count of edges leaving its point (at most two) in bits 0-1
// and their directions in bits 2-3 and 4-5, in the order they were added.
template <class T>
class Tracer {
  using Bits = LabelBits<T>;

 public:
  struct Box {
    std::uint64_t area = 0;
    std::uint32_t min_row = 0, max_row = 0, min_col = 0, max_col = 0;
  };

  Tracer(PixelGroups::Labels<T>& labels, std::uint64_t width, std::uint64_t height, std::uint64_t decimals,
         double scale)
      : lab_(labels.data()),
        w_(width),
        h_(height),
        w1_(width + 1),
        // Zeroed pages come from the system untouched; only the pages that
        // boundaries cross are ever written.
        slots_(static_cast<std::uint8_t*>(std::calloc((width + 1) * (height + 1), 1))),
        decimals_(decimals),
        scale_(scale),
        queue_(64) {}

  bool ok() const { return slots_ != nullptr; }

  // Walks the component of `seed` breadth-first after fill() has marked it
  // seen, marking it walked and collecting its boundary edges.
  void walk(std::uint64_t seed) {
    const T want = lab_[seed];
    const T group_seen = static_cast<T>(want | Bits::kMarks);
    const std::uint64_t w = w_;
    const std::uint64_t last_row = h_ - 1;
    const std::uint32_t seed_row = static_cast<std::uint32_t>(seed / w);
    const std::uint32_t seed_col = static_cast<std::uint32_t>(seed - std::uint64_t{seed_row} * w);
    lab_[seed] |= Bits::kWalked;
    std::uint64_t head = 0, tail = 0;
    std::size_t mask = queue_.size() - 1;
    queue_[tail++] = {seed_row, seed_col};
    while (head != tail) {
      // Each pixel adds at most three others.
      if (queue_.size() - (tail - head) < 4) {
        grow(head, tail);
        mask = queue_.size() - 1;
      }
      const Cell cell = queue_[head++ & mask];
      const std::uint64_t r = cell.row, c = cell.col;
      const std::uint64_t p = r * w + c;
      // Neighbours outside the image read a spare label that is in no group.
      T spare[4] = {Bits::kNoGroup, Bits::kNoGroup, Bits::kNoGroup, Bits::kNoGroup};
      T* at = lab_ + p;
      T* up_at = r > 0 ? at - w : &spare[0];
      T* down_at = r < last_row ? at + w : &spare[1];
      T* left_at = c > 0 ? at - 1 : &spare[2];
      T* right_at = c + 1 < w ? at + 1 : &spare[3];
      const T above = *up_at, below = *down_at, before = *left_at, after = *right_at;
      auto inside = [&](T l) { return static_cast<T>(l | Bits::kMarks) == group_seen; };
      const std::uint64_t top_left = p + r;  // r * (w + 1) + c
      if (!inside(above)) add(top_left, kRight);
      if (!inside(after)) add(top_left + 1, kDown);
      if (!inside(below)) add(top_left + w1_ + 1, kLeft);
      if (!inside(before)) add(top_left + w1_, kUp);
      auto visit = [&](T* q, T label, std::uint32_t qr, std::uint32_t qc) {
        const bool fresh = label == want;
        if (fresh) *q = static_cast<T>(label | Bits::kWalked);
        queue_[tail & mask] = {qr, qc};
        tail += fresh;
      };
      visit(up_at, above, cell.row - 1, cell.col);
      visit(down_at, below, cell.row + 1, cell.col);
      visit(left_at, before, cell.row, cell.col - 1);
      visit(right_at, after, cell.row, cell.col + 1);
    }
  }

  // Marks every pixel of the component of `seed` (label `want`) seen, a row
  // run at a time, which keeps to the rows in cache, and returns its pixel
  // count; with a box, measures it.
  std::uint64_t fill(std::uint64_t seed, T want, Box* box = nullptr) {
    const std::uint64_t w = w_;
    const std::uint32_t seed_row = static_cast<std::uint32_t>(seed / w);
    const std::uint32_t seed_col = static_cast<std::uint32_t>(seed - std::uint64_t{seed_row} * w);
    if (box) *box = Box{0, seed_row, seed_row, seed_col, seed_col};
    std::uint64_t area = 0;
    spans_.clear();
    spans_.push_back({seed_row, seed_col});
    while (!spans_.empty()) {
      const Cell cell = spans_.back();
      spans_.pop_back();
      T* row = lab_ + std::uint64_t{cell.row} * w;
      if (row[cell.col] != want) continue;
      std::uint64_t lo = cell.col, hi = cell.col + 1;
      while (lo > 0 && row[lo - 1] == want) --lo;
      while (hi < w && row[hi] == want) ++hi;
      for (std::uint64_t c = lo; c < hi; ++c) row[c] ^= Bits::kSeen;
      area += hi - lo;
      if (box) {
        box->max_row = std::max(box->max_row, cell.row);
        box->min_col = std::min(box->min_col, static_cast<std::uint32_t>(lo));
        box->max_col = std::max(box->max_col, static_cast<std::uint32_t>(hi - 1));
      }
      // One seed for each run of the span's pixels in the rows above and below.
      auto seeds = [&](std::uint32_t r) {
        const T* other = lab_ + std::uint64_t{r} * w;
        for (std::uint64_t c = lo; c < hi; ++c) {
          if (other[c] == want && (c == lo || other[c - 1] != want)) spans_.push_back({r, static_cast<std::uint32_t>(c)});
        }
      };
      if (cell.row > 0) seeds(cell.row - 1);
      if (cell.row + 1 < h_) seeds(cell.row + 1);
    }
    if (box) box->area = area;
    return area;
  }

  // Traces a component whose boundary is one loop without a point where two
  // of its pixels touch only diagonally, and appends it to `d`. Such a loop
  // comes out the same whatever the order its edges were collected in: it
  // starts at the top left corner of the seed (the component's first pixel in
  // scan order) and runs clockwise, so it is walked on the labels alone.
  // Returns false, with `d` unchanged, for any other boundary: a diagonal
  // touch, or an area enclosed beyond the component's own (a hole).
  bool trace_simple(std::uint64_t seed, std::uint64_t area, std::string& d) {
    const std::int64_t w = static_cast<std::int64_t>(w_), h = static_cast<std::int64_t>(h_);
    const T group_seen = static_cast<T>(lab_[seed] | Bits::kMarks);
    auto in = [&](std::int64_t r, std::int64_t c) {
      return r >= 0 && c >= 0 && r < h && c < w && static_cast<T>(lab_[r * w + c] | Bits::kMarks) == group_seen;
    };
    const LatticePoint first{static_cast<std::int64_t>(seed % w_), static_cast<std::int64_t>(seed / w_)};
    LatticePoint pt = first;
    corners_.clear();
    corners_.push_back(first);
    unsigned dir = kUp;  // the seed's left edge leads into its top left corner
    std::int64_t twice_area = 0;
    do {
      const bool nw = in(pt.y - 1, pt.x - 1), ne = in(pt.y - 1, pt.x), sw = in(pt.y, pt.x - 1), se = in(pt.y, pt.x);
      const bool right = se && !ne, down = sw && !se, left = nw && !sw, up = ne && !nw;
      if (int{right} + int{down} + int{left} + int{up} != 1) return false;
      const unsigned next = right ? kRight : down ? kDown : left ? kLeft : kUp;
      if (next != dir && !(pt == first)) corners_.push_back(pt);
      dir = next;
      switch (dir) {
        case kRight: twice_area -= 2 * pt.y; ++pt.x; break;
        case kDown: ++pt.y; break;
        case kLeft: twice_area += 2 * pt.y; --pt.x; break;
        default: --pt.y; break;
      }
    } while (!(pt == first));
    if (twice_area != 2 * static_cast<std::int64_t>(area)) return false;
    emit(d);
    return true;
  }

  // Walks the collected edges into closed loops and appends the path data of
  // each to `d`, after a space when `d` is not empty. A loop keeps the points
  // where its direction turns, beginning with the first at or after its start.
  void append_loops(std::string& d) {
    std::size_t next_start = 0;
    for (;;) {
      while (next_start < starts_.size() && (slots_[starts_[next_start]] & 3u) == 0) ++next_start;
      if (next_start == starts_.size()) break;
      const std::uint64_t start = starts_[next_start];
      std::uint64_t cur = start;
      const LatticePoint first{static_cast<std::int64_t>(start % w1_), static_cast<std::int64_t>(start / w1_)};
      LatticePoint pt = first;
      corners_.clear();
      unsigned first_dir = 4, dir = 4;
      while ((slots_[cur] & 3u) != 0) {
        const unsigned next = take(cur);
        if (first_dir == 4) {
          first_dir = next;
        } else if (next != dir) {
          corners_.push_back(pt);
        }
        dir = next;
        switch (dir) {
          case kRight: ++pt.x; cur += 1; break;
          case kDown: ++pt.y; cur += w1_; break;
          case kLeft: --pt.x; cur -= 1; break;
          default: --pt.y; cur -= w1_; break;
        }
        if (cur == start) break;
      }
      if (dir != first_dir) corners_.insert(corners_.begin(), first);
      if (corners_.size() >= 3) emit(d);
    }
    starts_.clear();
  }

 private:
  static constexpr unsigned kRight = 0, kDown = 1, kLeft = 2, kUp = 3;
  struct Cell {
    std::uint32_t row, col;
  };

  // Appends the loop of `corners_` to `d`, after a space when `d` is not empty.
  void emit(std::string& d) const { append_loop(d, corners_.data(), corners_.size(), decimals_, scale_); }

  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  // The queue is a ring that doubles when nearly full.
  void grow(std::uint64_t& head, std::uint64_t& tail) {
    std::vector<Cell> bigger(queue_.size() * 2);
    for (std::uint64_t k = head; k < tail; ++k) bigger[k - head] = queue_[k & (queue_.size() - 1)];
    queue_.swap(bigger);
    tail -= head;
    head = 0;
  }

  void add(std::uint64_t point, unsigned dir) {
    std::uint8_t& s = slots_[point];
    const unsigned n = s & 3u;
    if (n == 0) starts_.push_back(static_cast<std::uint32_t>(point));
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

  T* lab_;
  std::uint64_t w_, h_, w1_;
  std::unique_ptr<std::uint8_t[], Free> slots_;
  std::uint64_t decimals_;
  double scale_;
  std::vector<Cell> queue_;
  std::vector<Cell> spans_;  // seeds of row runs still to fill
  std::vector<std::uint32_t> starts_;  // points in the order their first edge was added
  Loop corners_;
};

// The first label at or after `from` that is not marked seen (neither reached
// before nor invisible), or `n`; eight one-byte labels are passed over at once.
template <class T>
std::uint64_t next_seed(const T* lab, std::uint64_t from, std::uint64_t n) {
  if constexpr (sizeof(T) == 1) {
    constexpr std::uint64_t kAllSeen = 0x8080808080808080ull;
    static_assert(LabelBits<T>::kSeen == 0x80);
    while (from + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, lab + from, 8);
      if ((word & kAllSeen) != kAllSeen) break;
      from += 8;
    }
  }
  while (from < n && (lab[from] & LabelBits<T>::kSeen)) ++from;
  return from;
}

// The lattice of an image larger than this is not traced: lattice points are
// kept in 32 bits.
constexpr std::uint64_t kMaxLatticePoints = std::uint64_t{1} << 32;

Result<void> check_lattice(const PixelGroups& g) {
  if ((g.width + 1) * (g.height + 1) > kMaxLatticePoints) return fail("Image is too large to trace");
  return {};
}

constexpr std::string_view kOutOfMemory = "Out of memory";

template <class T>
Result<std::string> write_document(PixelGroups& g, PixelGroups::Labels<T>& labels, const TraceOptionsCore& o) {
  Tracer<T> tracer(labels, g.width, g.height, o.decimals, o.scale);
  if (!tracer.ok()) return fail(kOutOfMemory);
  // One pass over the seeds in scan order; each group's path data collects
  // its components in that order.
  std::vector<std::string> texts(g.colors.size());
  std::uint64_t kept = 0;
  const std::uint64_t n = labels.size();
  const T* lab = labels.data();
  for (std::uint64_t seed = next_seed(lab, 0, n); seed < n; seed = next_seed(lab, seed + 1, n)) {
    const T group = lab[seed];
    const std::uint64_t area = tracer.fill(seed, group);
    if (area < o.min_area) continue;
    if (++kept > kMaxTracedComponents) return fail("Too many components to trace");
    if (tracer.trace_simple(seed, area, texts[group])) continue;
    tracer.walk(seed);
    tracer.append_loops(texts[group]);
  }
  if (kept == 0) return fail(kNoneSurvived);
  // The document is written straight into one text: head, then the path
  // elements in group order.
  std::string out = cat("<svg xmlns=\"", kSvgNamespace, "\" viewBox=\"0 0 ", size_text(g.width, o), " ",
                        size_text(g.height, o), "\">\n  ");
  if (o.title) out += cat("<title>", escape_attr(*o.title), "</title>\n  ");
  const std::vector<std::uint32_t> order = group_order(g);
  std::size_t total = out.size();
  for (std::uint32_t k : order) total += texts[k].size() + 64;
  out.reserve(total);
  bool any = false;
  for (std::uint32_t k : order) {
    std::string& d = texts[k];
    if (d.empty()) continue;
    if (any) out.append("\n  ");
    any = true;
    out.append("<path fill=\"").append(color_text(g.colors[k])).append("\" fill-rule=\"evenodd\" d=\"");
    if (d.find_first_of("&\"<>") == std::string::npos) {
      out.append(d);
    } else {
      out.append(escape_attr(d));
    }
    out.append("\"/>");
    std::string().swap(d);
  }
  out.append("\n</svg>");
  return out;
}

template <class T>
Result<json::JsonValue> write_report(PixelGroups& g, PixelGroups::Labels<T>& labels, const TraceOptionsCore& o) {
  using Box = typename Tracer<T>::Box;
  Tracer<T> tracer(labels, g.width, g.height, o.decimals, o.scale);
  if (!tracer.ok()) return fail(kOutOfMemory);
  // First the kept components are counted and measured, then each is walked
  // again and traced in report order.
  struct Kept {
    std::uint64_t seed;
    std::uint32_t group;
    Box box;
  };
  std::vector<Kept> kept;
  const std::uint64_t n = labels.size();
  const T* lab = labels.data();
  for (std::uint64_t seed = next_seed(lab, 0, n); seed < n; seed = next_seed(lab, seed + 1, n)) {
    const T group = lab[seed];
    Box box;
    if (tracer.fill(seed, group, &box) < o.min_area) continue;
    if (kept.size() == kMaxComponentReports) return fail("Too many components for the components report");
    kept.push_back({seed, group, box});
  }
  if (kept.empty()) return fail(kNoneSurvived);
  // Groups by pixel count (then colour text); in a group, components by
  // pixel count, largest first, then by their topmost and leftmost pixel,
  // then in scan order of their seeds.
  std::vector<std::uint32_t> rank(g.colors.size(), 0);
  const std::vector<std::uint32_t> order = group_order(g);
  for (std::uint32_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
  std::sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
    if (a.group != b.group) return rank[a.group] < rank[b.group];
    if (a.box.area != b.box.area) return a.box.area > b.box.area;
    if (a.box.min_row != b.box.min_row) return a.box.min_row < b.box.min_row;
    if (a.box.min_col != b.box.min_col) return a.box.min_col < b.box.min_col;
    return a.seed < b.seed;
  });
  json::JsonValue reports = json::JsonValue::array();
  reports.as_array().reserve(kept.size());
  const double scale = o.scale;
  std::uint32_t color_of = 0xffffffffu;
  std::string color;
  for (const Kept& c : kept) {
    if (c.group != color_of) {
      color_of = c.group;
      color = color_text(g.colors[c.group]);
    }
    std::string d;
    if (!tracer.trace_simple(c.seed, c.box.area, d)) {
      tracer.walk(c.seed);
      tracer.append_loops(d);
    }
    const Box& b = c.box;
    const std::uint64_t pw = b.max_col - b.min_col + 1;
    const std::uint64_t ph = b.max_row - b.min_row + 1;
    json::JsonValue bbox = json::JsonValue::object();
    bbox.as_object().reserve(4);
    bbox.set("height", static_cast<double>(ph) * scale);
    bbox.set("width", static_cast<double>(pw) * scale);
    bbox.set("x", static_cast<double>(b.min_col) * scale);
    bbox.set("y", static_cast<double>(b.min_row) * scale);
    json::JsonValue pixel_bbox = json::JsonValue::object();
    pixel_bbox.as_object().reserve(4);
    pixel_bbox.set("height", ph);
    pixel_bbox.set("width", pw);
    pixel_bbox.set("x", std::uint64_t{b.min_col});
    pixel_bbox.set("y", std::uint64_t{b.min_row});
    json::JsonValue report = json::JsonValue::object();
    report.as_object().reserve(5);
    report.set("area", b.area);
    report.set("bbox", std::move(bbox));
    report.set("color", color);
    report.set("d", std::move(d));
    report.set("pixel_bbox", std::move(pixel_bbox));
    reports.push(std::move(report));
  }
  json::JsonValue out = json::JsonValue::object();
  out.set("components", std::move(reports));
  out.set("height", static_cast<double>(g.height) * scale);
  out.set("viewBox", cat("0 0 ", size_text(g.width, o), " ", size_text(g.height, o)));
  out.set("width", static_cast<double>(g.width) * scale);
  return out;
}

// The option checks and the colour groups both outputs start from.
Result<PixelGroups> prepare(const ImageCore& image, const TraceOptionsCore& o, std::string_view curve_message) {
  if (auto r = check_options(o, curve_message); !r) return std::unexpected(r.error());
  auto groups = group_pixels(image, o);
  if (!groups) return std::unexpected(groups.error());
  if (auto r = check_lattice(*groups); !r) return std::unexpected(r.error());
  return groups;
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

namespace {

// The grouping once each visible pixel has a key: `key_of` gives it, `color_of`
// turns a key back into the colour it stands for, `index` numbers the keys.
template <class Index, class KeyOf, class ColorOf>
Result<PixelGroups> group_by(const ImageCore& image, const TraceOptionsCore& o, Index& index, KeyOf key_of,
                             ColorOf color_of) {
  const std::uint64_t n = image.width * image.height;
  const Visibility visible{o.alpha_threshold, o.white_threshold, o.drop_white};
  const bool by_palette = !o.palette.empty();

  // Distinct keys in order of first appearance, with their pixel counts.
  std::vector<Color> distinct;
  std::vector<std::uint64_t> distinct_counts;
  const bool one_group = !by_palette && o.mode == "alpha";
  PixelGroups::Labels<std::uint8_t> one_labels;
  {
    // Counted run by run: a run of equal keys is one addition.
    std::uint32_t last_key = 0xffffffffu;
    std::uint32_t last_index = 0;
    std::uint64_t run = 0;
    const Visibility seen_by = visible;
    const Rgba* px = image.pixels.data();
    // Mode alpha gives one group: its labels are written on the way.
    if (one_group) one_labels.resize(static_cast<std::size_t>(n));
    std::uint8_t* marks = one_labels.data();
    bool before_shown = false;  // whether pixel i - 1 is visible
#if defined(__SSE2__)
    // Four pixels at a time while they repeat the pixel before them (what
    // holds for it holds for them: one longer run) or are all below the
    // alpha threshold (hidden whatever their colour).
    const __m128i below = _mm_set1_epi32(o.alpha_threshold);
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
        if (run > 0) distinct_counts[last_index] += run;
        run = 0;
        bool fresh = false;
        last_index = index.find_or_add(key, static_cast<std::uint32_t>(distinct.size()), fresh);
        if (fresh) {
          distinct.push_back(color_of(key));
          distinct_counts.push_back(0);
        }
        last_key = key;
      }
      ++run;
    }
    if (run > 0) distinct_counts[last_index] += run;
  }
  if (distinct.empty()) return fail("No visible pixels found");

  PixelGroups g;
  g.width = image.width;
  g.height = image.height;
  std::vector<std::uint32_t> remap(distinct.size(), 0);
  if (by_palette) {
    for (const std::string& entry : o.palette) {
      auto c = parse_hex_color(entry);
      if (!c) return std::unexpected(c.error());
      g.colors.push_back(*c);
    }
    const NearestColor nearest_entry(g.colors);
    for (std::size_t k = 0; k < distinct.size(); ++k) remap[k] = nearest_entry(distinct[k]);
  } else if (o.mode == "exact") {
    for (std::uint32_t k = 0; k < remap.size(); ++k) remap[k] = k;
    g.colors = distinct;
  } else if (o.mode == "alpha" || o.mode == "palette") {
    // By count, largest first; equal counts keep their order of first appearance.
    std::vector<std::uint32_t> by_count(distinct.size());
    for (std::uint32_t k = 0; k < by_count.size(); ++k) by_count[k] = k;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return distinct_counts[a] > distinct_counts[b]; });
    if (o.mode == "alpha") {
      g.colors.push_back(distinct[by_count[0]]);
    } else {
      const std::uint64_t keep = std::min<std::uint64_t>(o.max_colors == 0 ? 1 : o.max_colors, distinct.size());
      for (std::uint64_t k = 0; k < keep; ++k) {
        g.colors.push_back(distinct[by_count[k]]);
        remap[by_count[k]] = static_cast<std::uint32_t>(k);
      }
      const NearestColor nearest_kept(g.colors);
      for (std::uint64_t k = keep; k < by_count.size(); ++k) remap[by_count[k]] = nearest_kept(distinct[by_count[k]]);
    }
  } else {
    return fail("--mode must be palette, alpha, or exact");
  }
  g.counts.assign(g.colors.size(), 0);
  for (std::size_t k = 0; k < remap.size(); ++k) g.counts[remap[k]] += distinct_counts[k];

  if (one_group) {
    g.labels = std::move(one_labels);
  } else if (g.colors.size() <= LabelBits<std::uint8_t>::kMaxGroups) {
    g.labels = write_labels<std::uint8_t>(image, n, visible, key_of, index, remap);
  } else if (g.colors.size() <= LabelBits<std::uint16_t>::kMaxGroups) {
    g.labels = write_labels<std::uint16_t>(image, n, visible, key_of, index, remap);
  } else {
    g.labels = write_labels<std::uint32_t>(image, n, visible, key_of, index, remap);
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
    return group_by(
        image, o, index, [](const Rgba& px) { return color_key(px[0], px[1], px[2]); }, key_color);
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
  return group_by(
      image, o, index, [&](const Rgba& px) { return color_key(q[px[0]], q[px[1]], q[px[2]]); }, key_color);
}

std::string path_from_loops(const std::vector<Loop>& loops, std::uint64_t decimals, double scale) {
  std::string out;
  for (const Loop& loop : loops) {
    if (loop.size() > 3) append_loop(out, loop.data(), loop.size() - 1, decimals, scale);
  }
  return out;
}

Result<std::string> trace_image_core(const ImageCore& image, TraceOptionsCore o) {
  if (o.title) {
    if (auto ok = check_xml_text(*o.title, "--title"); !ok) return std::unexpected(ok.error());
  }
  auto g = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace; use lirk trace2 for fitted tracing");
  if (!g) return std::unexpected(g.error());
  return std::visit([&](auto& labels) { return write_document(*g, labels, o); }, g->labels);
}

Result<json::JsonValue> trace_components_value(const ImageCore& image, TraceOptionsCore o) {
  auto g = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace components");
  if (!g) return std::unexpected(g.error());
  return std::visit([&](auto& labels) { return write_report(*g, labels, o); }, g->labels);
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
