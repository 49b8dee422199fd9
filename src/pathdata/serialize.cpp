// The path data printer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/limits.h"
#include "base/memory.h"
#include "base/number.h"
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
      out = write_number(out, numbers[i], decimals, kKeepLeadingZero);
      continue;
    }
    // Written one place to the right, so the separating space can go in front.
    char* at = out + 1;
    char* end = write_number(at, numbers[i], decimals, kDropLeadingZero);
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
};

// The command letter (upper case) and numbers a segment prints as: writes
// the absolute numbers to `a` and the relative ones to `r` (room for 7 each)
// and returns their count, or -1 when the segment prints nothing. An
// absolute number is the coordinate itself, as the difference to a zero
// origin would be.
// Always inlined into the printing loop, which calls it once per segment.
[[gnu::always_inline]] inline int segment_values(const Segment& seg, Shorthands options, const PrintState& st,
                                                 char& letter, double* a, double* r) {
  const Point o = st.current;
  auto put = [&](int i, Point p) {
    a[i] = p.x;
    a[i + 1] = p.y;
    r[i] = p.x - o.x;
    r[i + 1] = p.y - o.y;
  };
  switch (seg.command) {
    case 'M':
      letter = 'M';
      put(0, seg.end);
      return 2;
    case 'L':
      if (options.lines) {
        const double dx = seg.end.x - o.x;
        const double dy = seg.end.y - o.y;
        if (std::fabs(dy) <= kShorthandEps) {
          letter = 'H';
          a[0] = seg.end.x;
          r[0] = dx;
          return 1;
        }
        if (std::fabs(dx) <= kShorthandEps) {
          letter = 'V';
          a[0] = seg.end.y;
          r[0] = dy;
          return 1;
        }
      }
      letter = 'L';
      put(0, seg.end);
      return 2;
    case 'C': {
      const CubicControls* c = seg.cubic();
      if (!c) return -1;
      if (options.curves && st.prev_cubic && std::fabs(c->c1.x - (2 * o.x - st.last_c2.x)) <= kShorthandEps &&
          std::fabs(c->c1.y - (2 * o.y - st.last_c2.y)) <= kShorthandEps) {
        letter = 'S';
        put(0, c->c2);
        put(2, seg.end);
        return 4;
      }
      letter = 'C';
      put(0, c->c1);
      put(2, c->c2);
      put(4, seg.end);
      return 6;
    }
    case 'Q': {
      const QuadControls* q = seg.quad();
      if (!q) return -1;
      if (options.curves && st.prev_quad && std::fabs(q->c.x - (2 * o.x - st.last_q.x)) <= kShorthandEps &&
          std::fabs(q->c.y - (2 * o.y - st.last_q.y)) <= kShorthandEps) {
        letter = 'T';
        put(0, seg.end);
        return 2;
      }
      letter = 'Q';
      put(0, q->c);
      put(2, seg.end);
      return 4;
    }
    case 'A': {
      const ArcControls* arc = seg.arc();
      if (!arc) return -1;
      letter = 'A';
      a[0] = r[0] = arc->rx;
      a[1] = r[1] = arc->ry;
      a[2] = r[2] = arc->x_axis_rotation;
      a[3] = r[3] = static_cast<double>(arc->large_arc);
      a[4] = r[4] = static_cast<double>(arc->sweep);
      put(5, seg.end);
      return 7;
    }
    case 'Z': letter = 'Z'; return 0;
    default: return -1;
  }
}

void append_segment(std::string& out, const Segment& seg, std::uint64_t decimals, bool minify, bool rel,
                    Shorthands options, const PrintState& st) {
  char letter = 0;
  double a[7], r[7];
  const int count = segment_values(seg, options, st, letter, a, r);
  if (count < 0) return;
  if (count == 0) {
    out.push_back(rel_letter(letter, rel));
    return;
  }
  append_command(out, rel_letter(letter, rel), std::span<const double>(rel ? r : a, static_cast<std::size_t>(count)),
                 decimals, minify);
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

// The longest number text of the inline path: |n| below 2^52 has at most 16
// digits, written with a sign and a point, or with a sign, "0." and at most
// 15 places.
constexpr std::size_t kInlineNumberRoom = 18;
// The room of one segment on the inline path: the space in front of it, its
// letter, and up to seven numbers with a space each.
constexpr std::size_t kInlineSegmentRoom = 2 + 7 * (kInlineNumberRoom + 1);
// write_digits may write 16 bytes beyond a number's end.
constexpr std::size_t kInlineSlack = 32;

// The settings of the inline path, read once per path.
struct InlineSettings {
  double scale;  // 10^decimals
  std::uint32_t decimals;
  bool relative;  // read without useRelativeAbsolute
  Shorthands options;
};

// The inline settings of a path printed at `decimals` (below 16).
InlineSettings inline_settings(std::uint64_t decimals, bool relative, PathFlags flags) {
  return {detail::kPow10[decimals], static_cast<std::uint32_t>(decimals), relative,
          Shorthands{flags.lines, flags.shorthands}};
}

// The most segments serialize_path prints on the stack (2.2 kB of room):
// every shape element's path, and most short paths, fit.
constexpr std::size_t kStackSegments = 16;

// Writes a segment's numbers one after another as write_command does, each
// rounded to n / 10^decimals already.
template <bool kMinify>
struct NumberWriter {
  char* w;
  bool prev_point = false;  // the number before has a point

  // Number i: minified, the space in front is left out where the number's
  // own sign, or its leading point after a number with a point, separates
  // it already.
  void put(int i, std::int64_t n, std::uint32_t decimals) {
    if (n == 0) {
      if (i > 0) *w++ = ' ';
      *w++ = '0';
      prev_point = false;
      return;
    }
    const bool negative = n < 0;
    const detail::ScaledDigits d = detail::scaled_digits(
        negative ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n), decimals);
    if (i > 0 && !(kMinify && (negative || (prev_point && d.digits <= d.places)))) *w++ = ' ';
    *w = '-';
    w += negative;
    w = detail::write_digits(w, d, kMinify);
    prev_point = d.places > 0;
  }
};

// Copies `n` bytes from `from` to `to` in blocks of 16, which both have
// room for (the copy may write up to 15 bytes beyond `to` + n).
inline void copy_short(char* to, const char* from, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) __builtin_memcpy(to + i, from + i, 16);
}

// Prints segments from `it` up to `end` at `w` while every number takes the
// inline path (counts below 16, scaled values below 2^52), with the state in
// locals for the whole run; `w` has room for kInlineSegmentRoom bytes per
// segment and kInlineSlack more, and `begin` is where the text starts.
// Returns the end of the text; `it` is left at the first segment not printed
// (one with a number for the exact printer), and `state` as it stands there.
template <bool kMinify, bool kShortest>
char* print_inline(char* w, const char* begin, const Segment*& it, const Segment* end, const InlineSettings s,
                   PrintState& state) {
  // `s` is a copy, which the bytes written through `w` cannot alias: its
  // members stay in registers across the stores.
  PrintState st = state;
  const Segment* seg = it;
  for (; seg != end; ++seg) {
    char letter = 0;
    double av[7], rv[7];
    const int count = segment_values(*seg, s.options, st, letter, av, rv);
    if (count < 0) {
      // A segment that prints nothing still moves the state.
      advance_state(st, *seg);
      continue;
    }
    char* const start = w;  // where a segment for the general printer begins again
    if (!kMinify && w != begin) *w++ = ' ';
    char* const from = w;
    if constexpr (kShortest) {
      // Both texts are written, the absolute one in place and the relative
      // one aside, and the relative one taken when it is strictly shorter.
      // Room for the text, what write_digits writes beyond it, and the
      // blocks copy_short reads.
      char rel_text[kInlineSegmentRoom + kInlineSlack];
      NumberWriter<kMinify> abs_out{w + 1}, rel_out{rel_text + 1};
      bool fast = true;
      for (int i = 0; i < count; ++i) {
        std::int64_t na, nr;
        if (!detail::round_scaled(av[i] * s.scale, na) || !detail::round_scaled(rv[i] * s.scale, nr)) {
          fast = false;
          break;
        }
        abs_out.put(i, na, s.decimals);
        rel_out.put(i, nr, s.decimals);
      }
      if (!fast) {
        w = start;
        break;
      }
      const auto rel_len = static_cast<std::size_t>(rel_out.w - rel_text);
      if (rel_len < static_cast<std::size_t>(abs_out.w - from)) {
        rel_text[0] = rel_letter(letter, kRelative);
        copy_short(from, rel_text, rel_len);
        w = from + rel_len;
      } else {
        *from = letter;
        w = abs_out.w;
      }
    } else {
      NumberWriter<kMinify> out{w + 1};
      const double* v = s.relative ? rv : av;
      bool fast = true;
      for (int i = 0; i < count; ++i) {
        std::int64_t n;
        if (!detail::round_scaled(v[i] * s.scale, n)) {
          fast = false;
          break;
        }
        out.put(i, n, s.decimals);
      }
      if (!fast) {
        w = start;
        break;
      }
      *from = rel_letter(letter, s.relative);
      w = out.w;
    }
    advance_state(st, *seg);
  }
  it = seg;
  state = st;
  return w;
}

// print_inline for the settings' minify and useRelativeAbsolute.
char* print_inline(char* w, const char* begin, const Segment*& it, const Segment* end, const InlineSettings& s,
                   bool minify, bool shortest, PrintState& state) {
  if (minify) {
    return shortest ? print_inline<true, true>(w, begin, it, end, s, state)
                    : print_inline<true, false>(w, begin, it, end, s, state);
  }
  return shortest ? print_inline<false, true>(w, begin, it, end, s, state)
                  : print_inline<false, false>(w, begin, it, end, s, state);
}

// The general printer for one segment, appended to `out` (`alt` is scratch
// room): any count and number, through write_command.
void print_general(std::string& out, std::string& alt, const Segment& seg, std::uint64_t decimals, bool minify,
                   bool relative, bool shortest, Shorthands shorthands, PrintState& st) {
  const std::size_t mark = out.size();
  if (!minify && mark > 0) out.push_back(' ');
  const std::size_t from = out.size();
  if (shortest) {
    append_segment(out, seg, decimals, minify, kAbsolute, shorthands, st);
    alt.clear();
    append_segment(alt, seg, decimals, minify, kRelative, shorthands, st);
    if (alt.size() < out.size() - from) {
      out.resize(from);
      out += alt;
    }
  } else {
    append_segment(out, seg, decimals, minify, relative, shorthands, st);
  }
  if (out.size() == from) out.resize(mark);  // an empty text is left out
  advance_state(st, seg);
}

}  // namespace

std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals, bool minify) {
  std::string out;
  append_command(out, letter, numbers, decimals, minify);
  return out;
}

std::string segment_to_text(const Segment& seg, std::uint64_t decimals, bool minify, bool relative, PathFlags flags,
                            const PrintState& state) {
  std::string out;
  append_segment(out, seg, decimals, minify, relative, Shorthands{flags.lines, flags.shorthands}, state);
  return out;
}

PathPrinter::PathPrinter(std::uint64_t decimals, bool minify, bool relative, PathFlags flags, std::size_t reserve)
    : PathPrinter(decimals, minify, relative, flags, reserve, std::string()) {}

PathPrinter::PathPrinter(std::uint64_t decimals, bool minify, bool relative, PathFlags flags, std::size_t reserve,
                         std::string buffer)
    : decimals_(decimals),
      scale_(decimals < 16 ? detail::kPow10[decimals] : 0),
      minify_(minify),
      relative_(relative),
      shortest_(flags.shortest),
      lines_(flags.lines),
      curves_(flags.shorthands),
      inline_(decimals < 16),
      out_(std::move(buffer)) {
  out_.clear();
  if (reserve > out_.capacity()) {
    out_.reserve(reserve);
    advise_huge_pages(out_.data(), out_.capacity());
  }
}

void PathPrinter::add(const Segment& seg) {
  // The printing state walks the current point and subpath start itself, so
  // the segments' stored starts are never read here.
  const Shorthands shorthands{lines_, curves_};
  if (inline_) {
    const Segment* it = &seg;
    const InlineSettings settings{scale_, static_cast<std::uint32_t>(decimals_), relative_, shorthands};
    const std::size_t from = out_.size();
    out_.resize_and_overwrite(from + kInlineSegmentRoom + kInlineSlack, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(
          print_inline(data + from, data, it, &seg + 1, settings, minify_, shortest_, state_) - data);
    });
    if (it != &seg) return;
  }
  print_general(out_, alt_, seg, decimals_, minify_, relative_, shortest_, shorthands, state_);
}

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals, bool minify, bool relative,
                           PathFlags flags) {
  // The printer sets aside kInlineSegmentRoom bytes a segment (1382 for the
  // 104 bytes of a rounded rectangle's path), which a text kept in a tree
  // would hold for the document's life: a short path is printed on the stack
  // and copied out at its size, a longer one given back its spare room.
  if (decimals < 16 && segments.size() <= kStackSegments) {
    char text[kStackSegments * kInlineSegmentRoom + kInlineSlack];
    const Segment* it = segments.data();
    const Segment* const end = it + segments.size();
    PrintState state;
    char* const w = print_inline(text, text, it, end, inline_settings(decimals, relative, flags), minify,
                                 flags.shortest, state);
    if (it == end) return std::string(text, w);
  }
  std::string out;
  serialize_path_into(out, segments, decimals, minify, relative, flags);
  out.shrink_to_fit();
  return out;
}

void serialize_path_into(std::string& out, const std::vector<Segment>& segments, std::uint64_t decimals, bool minify,
                         bool relative, PathFlags flags) {
  out.clear();
  const Shorthands shorthands{flags.lines, flags.shorthands};
  PrintState state;
  const Segment* it = segments.data();
  const Segment* const end = it + segments.size();
  if (decimals >= 16) {
    std::string alt;
    for (; it != end; ++it) print_general(out, alt, *it, decimals, minify, relative, flags.shortest, shorthands, state);
    return;
  }
  // The whole path is written in place, a chunk of segments after one room
  // check, with the printing state in locals; a segment with a number for
  // the exact printer goes through the general printer on its own.
  const InlineSettings settings = inline_settings(decimals, relative, flags);
  std::string alt;
  while (it != end) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(end - it), limits::kPrintChunkSegments);
    const Segment* const stop = it + count;
    const std::size_t from = out.size();
    const std::size_t room = static_cast<std::size_t>(stop - it) * kInlineSegmentRoom + kInlineSlack;
    if (from + room > out.capacity()) {
      // Room reserved beyond what is written costs no memory pages.
      out.reserve(from + room);
      advise_huge_pages(out.data(), out.capacity());
    }
    out.resize_and_overwrite(from + room, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(
          print_inline(data + from, data, it, stop, settings, minify, flags.shortest, state) - data);
    });
    if (it != stop) {
      print_general(out, alt, *it, decimals, minify, relative, flags.shortest, shorthands, state);
      ++it;
    }
  }
}

}  // namespace lirk
