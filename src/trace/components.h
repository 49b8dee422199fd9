// Components and their boundary loops: the tracer that finds the
// 4-connected components of labelled pixels and walks the loops of each on
// the pixel lattice, and the path data of a loop. Used by the two outputs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/number.h"
#include "trace/trace.h"

namespace lirk::trace {

inline void append_point(std::string& out, char command, const LatticePoint& p, std::uint64_t decimals, double scale) {
  out.push_back(command);
  append_number(out, static_cast<double>(p.x) * scale, decimals, kKeepLeadingZero);
  out.push_back(' ');
  append_number(out, static_cast<double>(p.y) * scale, decimals, kKeepLeadingZero);
}

// Appends "M x y L x y ... Z" for `count` points, after a space when `out` is
// not empty.
inline void append_loop(std::string& out, const LatticePoint* points, std::size_t count, std::uint64_t decimals,
                        double scale) {
  if (!out.empty()) out.push_back(' ');
  append_point(out, 'M', points[0], decimals, scale);
  for (std::size_t k = 1; k < count; ++k) {
    out.push_back(' ');
    append_point(out, 'L', points[k], decimals, scale);
  }
  out.append(" Z");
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
  // count; with a box, measures it. A function of its own, with the scan of
  // the rows above and below inlined into it: inlined into an output, its
  // loop counters go to the stack, and the scan as a call costs a call per
  // span. Under callgrind, trace_png of a 1024 x 1024 icon render takes 84.2M
  // instructions black and white (90.1M with the fill inlined into the
  // output, 92.2M with the scan a call) and 189.4M in colour (195.9M,
  // 198.4M).
  [[gnu::noinline]] std::uint64_t fill(std::uint64_t seed, T want, Box* box = nullptr) {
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
      auto seeds = [&](std::uint32_t r) __attribute__((always_inline)) {
        const T* other = lab_ + std::uint64_t{r} * w;
        for (std::uint64_t c = lo; c < hi; ++c) {
          if (other[c] == want && (c == lo || other[c - 1] != want))
            spans_.push_back({r, static_cast<std::uint32_t>(c)});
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
        case kRight:
          twice_area -= 2 * pt.y;
          ++pt.x;
          break;
        case kDown: ++pt.y; break;
        case kLeft:
          twice_area += 2 * pt.y;
          --pt.x;
          break;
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
          case kRight:
            ++pt.x;
            cur += 1;
            break;
          case kDown:
            ++pt.y;
            cur += w1_;
            break;
          case kLeft:
            --pt.x;
            cur -= 1;
            break;
          default:
            --pt.y;
            cur -= w1_;
            break;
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

}  // namespace lirk::trace
