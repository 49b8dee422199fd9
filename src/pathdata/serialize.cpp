// The path data printer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/memory.h"
#include "pathdata/number.h"
#include "pathdata/path.h"

namespace lirk {
namespace {

constexpr double kShorthandEps = 1e-9;


// Writes a command letter and its numbers at `out` (room for
// command_room(numbers.size(), decimals) bytes) and returns the end. Minified
// output leaves out the space where the next number's own sign or point
// already separates it.
char* write_command(char* out, char letter, std::span<const double> numbers, std::uint64_t decimals, bool minify) {
  *out++ = letter;
  bool prev_has_point = false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!minify) {
      if (i > 0) *out++ = ' ';
      out = write_number(out, numbers[i], decimals, false);
      continue;
    }
    // Written one place to the right, so the separating space can go in front.
    char* at = out + 1;
    char* end = write_number(at, numbers[i], decimals, true);
    const bool joins = at[0] == '-' || (at[0] == '.' && prev_has_point);
    prev_has_point = std::string_view(at, static_cast<std::size_t>(end - at)).find('.') != std::string_view::npos;
    if (i > 0 && !joins) {
      *out = ' ';
      out = end;
    } else {
      for (char* q = at; q < end; ++q) *out++ = *q;
    }
  }
  return out;
}

constexpr std::size_t command_room(std::size_t count, std::uint64_t decimals) {
  return 1 + count * (max_number_length(decimals) + 2);
}

// Appends a command through write_command.
void append_command(std::string& out, char letter, std::span<const double> numbers, std::uint64_t decimals,
                    bool minify) {
  const std::size_t from = out.size();
  out.resize_and_overwrite(from + command_room(numbers.size(), decimals), [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write_command(data + from, letter, numbers, decimals, minify) - data);
  });
}

inline char rel_letter(char c, bool rel) { return rel ? static_cast<char>(c - 'A' + 'a') : c; }

// The options the printer reads, looked up once per path.
struct Shorthands {
  bool lines = false;   // useHorizontalAndVerticalLines
  bool curves = false;  // useShorthands
  Shorthands() = default;
  explicit Shorthands(const PathOptions& options)
      : lines(option_on(options, "useHorizontalAndVerticalLines")), curves(option_on(options, "useShorthands")) {}
};

// The command letter and numbers a segment prints as: writes the numbers to
// `v` (room for 7) and returns their count, or -1 when the segment prints
// nothing.
int segment_numbers(const Segment& seg, bool rel, Shorthands options, const PrintState& st, char& letter, double* v) {
  const Point o = rel ? st.current : Point{};
  const double dx = seg.end.x - st.current.x;
  const double dy = seg.end.y - st.current.y;
  switch (seg.command) {
    case 'M':
      letter = rel_letter('M', rel);
      v[0] = seg.end.x - o.x;
      v[1] = seg.end.y - o.y;
      return 2;
    case 'L':
      if (options.lines) {
        if (std::fabs(dy) <= kShorthandEps) {
          letter = rel_letter('H', rel);
          v[0] = seg.end.x - o.x;
          return 1;
        }
        if (std::fabs(dx) <= kShorthandEps) {
          letter = rel_letter('V', rel);
          v[0] = seg.end.y - o.y;
          return 1;
        }
      }
      letter = rel_letter('L', rel);
      v[0] = seg.end.x - o.x;
      v[1] = seg.end.y - o.y;
      return 2;
    case 'C': {
      const CubicControls* c = seg.cubic();
      if (!c) return -1;
      if (options.curves && st.prev_cubic &&
          std::fabs(c->c1.x - (2 * st.current.x - st.last_c2.x)) <= kShorthandEps &&
          std::fabs(c->c1.y - (2 * st.current.y - st.last_c2.y)) <= kShorthandEps) {
        letter = rel_letter('S', rel);
        v[0] = c->c2.x - o.x;
        v[1] = c->c2.y - o.y;
        v[2] = seg.end.x - o.x;
        v[3] = seg.end.y - o.y;
        return 4;
      }
      letter = rel_letter('C', rel);
      v[0] = c->c1.x - o.x;
      v[1] = c->c1.y - o.y;
      v[2] = c->c2.x - o.x;
      v[3] = c->c2.y - o.y;
      v[4] = seg.end.x - o.x;
      v[5] = seg.end.y - o.y;
      return 6;
    }
    case 'Q': {
      const QuadControls* q = seg.quad();
      if (!q) return -1;
      if (options.curves && st.prev_quad &&
          std::fabs(q->c.x - (2 * st.current.x - st.last_q.x)) <= kShorthandEps &&
          std::fabs(q->c.y - (2 * st.current.y - st.last_q.y)) <= kShorthandEps) {
        letter = rel_letter('T', rel);
        v[0] = seg.end.x - o.x;
        v[1] = seg.end.y - o.y;
        return 2;
      }
      letter = rel_letter('Q', rel);
      v[0] = q->c.x - o.x;
      v[1] = q->c.y - o.y;
      v[2] = seg.end.x - o.x;
      v[3] = seg.end.y - o.y;
      return 4;
    }
    case 'A': {
      const ArcControls* a = seg.arc();
      if (!a) return -1;
      letter = rel_letter('A', rel);
      v[0] = a->rx;
      v[1] = a->ry;
      v[2] = a->x_axis_rotation;
      v[3] = static_cast<double>(a->large_arc);
      v[4] = static_cast<double>(a->sweep);
      v[5] = seg.end.x - o.x;
      v[6] = seg.end.y - o.y;
      return 7;
    }
    case 'Z':
      letter = rel ? 'z' : 'Z';
      return 0;
    default:
      return -1;
  }
}

void append_segment(std::string& out, const Segment& seg, std::uint64_t decimals, bool minify, bool rel,
                    Shorthands options, const PrintState& st) {
  char letter = 0;
  double v[7];
  const int count = segment_numbers(seg, rel, options, st, letter, v);
  if (count < 0) return;
  if (count == 0) {
    out.push_back(letter);
    return;
  }
  append_command(out, letter, std::span<const double>(v, static_cast<std::size_t>(count)), decimals, minify);
}

// A number as write_number prints it on its inline path: n / 10^places with
// the fraction's trailing zeros gone (n is 0 for a text of "0"), and the
// text's length, known before anything is written.
// No default member values: a printer's arrays of them are filled by
// prepare (which starts from Prepared{}, all zero), not initialised first.
struct Prepared {
  std::int64_t n;
  std::uint32_t places;
  std::uint32_t length;
  bool point_first;  // the text starts with its point (minified, no sign)
};

// Drops the trailing zeros of m (a fraction of `places` digits) with them
// from places; a whole number loses all of them at once.
inline void strip_zeros(std::uint64_t& m, std::uint32_t& places) {
  if (places == 0 || m % 10 != 0) return;
  // Dividing by a constant is a multiplication: one case per count.
  auto whole = [&](auto pow) {
    if (m % pow != 0) return false;
    m /= pow;
    places = 0;
    return true;
  };
  bool done = false;
  switch (places) {
    case 1: done = whole(10ull); break;
    case 2: done = whole(100ull); break;
    case 3: done = whole(1000ull); break;
    case 4: done = whole(10000ull); break;
    case 5: done = whole(100000ull); break;
    case 6: done = whole(1000000ull); break;
    default: break;
  }
  if (done) return;
  do {
    m /= 10;
    --places;
  } while (places > 0 && m % 10 == 0);
}

// Prepares `value` as write_number(value, decimals, minify) would print it;
// false when that takes the exact printer instead.
inline bool prepare(double value, std::uint64_t decimals, bool minify, Prepared& p) {
  p = Prepared{};
  if (decimals >= 16) return false;
  if (std::fabs(value) < detail::kZeroBelow[decimals]) {
    p.length = 1;
    return true;
  }
  const double scaled = value * detail::kPow10[decimals];
  if (!(std::fabs(scaled) < 4503599627370496.0)) return false;
  auto n = static_cast<std::int64_t>(scaled);
  const double frac = scaled - static_cast<double>(n);
  if (frac >= 0.5) ++n;
  else if (frac <= -0.5) --n;
  if (n == 0) {
    p.length = 1;
    return true;
  }
  auto places = static_cast<std::uint32_t>(decimals);
  const bool negative = n < 0;
  std::uint64_t m = negative ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  strip_zeros(m, places);
  n = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  // The count of digits of m: floor(log10(2^bits)) or one more.
  static constexpr std::uint64_t kPow10Int[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                                10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                                100000000000ull, 1000000000000ull, 10000000000000ull,
                                                100000000000000ull, 1000000000000000ull, 10000000000000000ull};
  const int bits = 64 - __builtin_clzll(m);
  const auto t = static_cast<std::uint32_t>((bits * 1233) >> 12);
  const std::uint32_t count = t + (m >= kPow10Int[t] ? 1 : 0);
  p.n = n;
  p.places = places;
  const std::uint32_t sign = n < 0 ? 1 : 0;
  if (count <= places) {
    p.length = sign + (minify ? 0 : 1) + 1 + places;
    p.point_first = minify && sign == 0;
  } else {
    p.length = sign + count + (places > 0 ? 1 : 0);
  }
  return true;
}

// The length write_command gives a letter and these prepared numbers.
std::size_t prepared_length(const Prepared* p, int count, bool minify) {
  std::size_t len = 1;
  bool prev_has_point = false;
  for (int i = 0; i < count; ++i) {
    len += p[i].length;
    if (i > 0) {
      const bool joins = minify && (p[i].n < 0 || (p[i].point_first && prev_has_point));
      if (!joins) ++len;
    }
    prev_has_point = p[i].places > 0;
  }
  return len;
}

// Appends what write_command writes for the letter and prepared numbers.
void append_prepared(std::string& out, char letter, const Prepared* p, int count, std::size_t length, bool minify) {
  const std::size_t from = out.size();
  out.resize_and_overwrite(from + length + 32, [&](char* data, std::size_t) {
    char* w = data + from;
    *w++ = letter;
    bool prev_has_point = false;
    for (int i = 0; i < count; ++i) {
      if (i > 0 && !(minify && (p[i].n < 0 || (p[i].point_first && prev_has_point)))) *w++ = ' ';
      if (p[i].n == 0) *w++ = '0';
      else w = detail::write_scaled(w, p[i].n, p[i].places, minify);
      prev_has_point = p[i].places > 0;
    }
    return static_cast<std::size_t>(w - data);
  });
}

void advance_state(PrintState& st, const Segment& seg) {
  if (seg.command == 'C' && seg.cubic()) {
    st.last_c2 = seg.cubic()->c2;
    st.prev_cubic = true;
    st.prev_quad = false;
  } else if (seg.command == 'Q' && seg.quad()) {
    st.last_q = seg.quad()->c;
    st.prev_quad = true;
    st.prev_cubic = false;
  } else {
    st.prev_cubic = st.prev_quad = false;
  }
  if (seg.command == 'M') {
    st.current = st.subpath_start = seg.end;
  } else if (seg.command == 'Z') {
    st.current = st.subpath_start;
  } else {
    st.current = seg.end;
  }
}

}  // namespace

std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals, bool minify) {
  std::string out;
  append_command(out, letter, numbers, decimals, minify);
  return out;
}

std::string segment_to_text(const Segment& seg, std::uint64_t decimals, bool minify, bool relative,
                            const PathOptions& options, const PrintState& state) {
  std::string out;
  append_segment(out, seg, decimals, minify, relative, Shorthands(options), state);
  return out;
}

PathPrinter::PathPrinter(std::uint64_t decimals, bool minify, bool relative, const PathOptions& options,
                         std::size_t reserve)
    : decimals_(decimals),
      minify_(minify),
      relative_(relative),
      shortest_(option_on(options, "useRelativeAbsolute")),
      lines_(option_on(options, "useHorizontalAndVerticalLines")),
      curves_(option_on(options, "useShorthands")) {
  out_.reserve(reserve);
  advise_huge_pages(out_.data(), out_.capacity());
}

void PathPrinter::add(const Segment& seg) {
  // The printing state walks the current point and subpath start itself, so
  // the segments' stored starts are never read here.
  Shorthands shorthands;
  shorthands.lines = lines_;
  shorthands.curves = curves_;
  const std::size_t mark = out_.size();
  if (!minify_ && mark > 0) out_.push_back(' ');
  const std::size_t from = out_.size();
  if (shortest_) {
    // The relative text when it is strictly shorter, else the absolute one.
    // Both are measured before either is written where every number takes
    // the printer's inline path.
    char abs_letter = 0, rel_letter_ = 0;
    double av[7], rv[7];
    const int count = segment_numbers(seg, false, shorthands, state_, abs_letter, av);
    segment_numbers(seg, true, shorthands, state_, rel_letter_, rv);
    Prepared ap[7], rp[7];
    bool fast = count >= 0;
    for (int i = 0; fast && i < count; ++i) {
      fast = prepare(av[i], decimals_, minify_, ap[i]) && prepare(rv[i], decimals_, minify_, rp[i]);
    }
    if (fast) {
      const std::size_t abs_len = prepared_length(ap, count, minify_);
      const std::size_t rel_len = prepared_length(rp, count, minify_);
      if (rel_len < abs_len) append_prepared(out_, rel_letter_, rp, count, rel_len, minify_);
      else append_prepared(out_, abs_letter, ap, count, abs_len, minify_);
      advance_state(state_, seg);
      return;
    }
    append_segment(out_, seg, decimals_, minify_, false, shorthands, state_);
    alt_.clear();
    append_segment(alt_, seg, decimals_, minify_, true, shorthands, state_);
    if (alt_.size() < out_.size() - from) {
      out_.resize(from);
      out_ += alt_;
    }
  } else {
    append_segment(out_, seg, decimals_, minify_, relative_, shorthands, state_);
  }
  if (out_.size() == from) out_.resize(mark);  // an empty text is left out
  advance_state(state_, seg);
}

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals, bool minify, bool relative,
                           const PathOptions& options) {
  // Room for about four numbers of the count's length per segment: more than
  // most paths need, and room reserved beyond what is written costs no
  // memory pages.
  const std::size_t per_segment = 4 * static_cast<std::size_t>(std::min<std::uint64_t>(decimals, 15) + 6);
  PathPrinter printer(decimals, minify, relative, options, std::min(segments.size(), std::size_t(1) << 24) * per_segment);
  for (const Segment& seg : segments) printer.add(seg);
  return printer.take();
}

}  // namespace lirk
