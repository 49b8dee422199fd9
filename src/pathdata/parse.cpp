// The path data reader.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/memory.h"
#include "pathdata/number.h"
#include "pathdata/path.h"
#include "pathdata/tokens.h"

namespace lirk {
namespace {

// What the reader remembers between groups for the S and T reflections.
struct Reflection {
  Point c2;
  bool cubic = false;
  Point q;
  bool quad = false;
  void clear() { cubic = quad = false; }
};

inline bool is_letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
inline constexpr bool starts_token(char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
         c == '-';
}

// starts_token of every byte, looked up instead of tested one case at a time.
constexpr auto kStartsToken = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = starts_token(static_cast<char>(c));
  return t;
}();

// Reads the run of digits from q (up to `end`) onto `mantissa`, which takes
// ten times itself plus each digit, and returns the end of the run. Where
// the text has 16 bytes left they are read without a test for its end, and
// a run stops at 16 digits: more than a number the reader takes can have.
inline const char* read_digits(const char* q, const char* end, std::uint64_t& mantissa) {
  if (end - q >= 16) {
    int k = 0;
#pragma GCC unroll 16
    for (; k < 16; ++k) {
      const unsigned d = static_cast<unsigned char>(q[k]) - unsigned{'0'};
      if (d >= 10) break;
      mantissa = mantissa * 10 + d;
    }
    return q + k;
  }
  for (unsigned d; q < end && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q)
    mantissa = mantissa * 10 + d;
  return q;
}

// Reads plain path arguments straight from the text: numbers of up to 15
// digits without an exponent, and arc flags written as a lone 0 or 1 or
// packed before digits or a point. Anything else (an exponent, a long or
// malformed number, a letter or the end where an argument belongs) makes a
// read return false, and the caller reads that whole argument group again
// with the token stream, which gives the exact values and messages. The
// values agree with the token stream's: an exact integer divided once by an
// exact power of ten is the nearest float.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips separators; true when a token starts at the read position.
  bool more() {
    while (p_ < end_ && !kStartsToken[static_cast<unsigned char>(*p_)]) ++p_;
    return p_ < end_;
  }
  // True when a token that is no letter follows.
  bool group_ahead() { return more() && !is_letter(*p_); }
  // The character at the read position; requires more().
  char peek() const { return *p_; }
  void skip_char() { ++p_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  void seek(std::size_t offset) { p_ = begin_ + offset; }

  bool number(const char*, double& v) {
    if (!more()) return false;
    const char* q = p_;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    // The digits are counted from where they start and end, not one by one
    // (past 19 digits the mantissa wraps, but such a number is refused).
    std::uint64_t mantissa = 0;
    const char* const whole = q;
    q = read_digits(q, end_, mantissa);
    std::size_t digits = static_cast<std::size_t>(q - whole), frac = 0;
    if (q < end_ && *q == '.') {
      const char* const fraction = ++q;
      q = read_digits(q, end_, mantissa);
      frac = static_cast<std::size_t>(q - fraction);
      digits += frac;
    }
    // An e or E may start an exponent; such numbers go the long way.
    if (digits == 0 || digits > 15 || (q < end_ && (*q | 0x20) == 'e')) return false;
    // At most 15 digits: the mantissa converts as a signed number, which
    // takes one instruction where an unsigned one takes a test and a branch.
    const double x = static_cast<double>(static_cast<std::int64_t>(mantissa)) / detail::kPow10[frac];
    v = negative ? -x : x;
    p_ = q;
    return true;
  }

  bool flag(const char*, double& v) {
    if (!more()) return false;
    const char c = *p_;
    if (c != '0' && c != '1') return false;
    // A packed flag leaves the rest of its number token to be read next;
    // that rest is cut again here from the next character, which gives the
    // same token unless it begins with an exponent.
    if (p_ + 1 < end_ && (p_[1] == 'e' || p_[1] == 'E')) return false;
    v = c - '0';
    ++p_;
    return true;
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
};

// The token stream under the same reading interface, keeping its failure.
class StreamReader {
 public:
  explicit StreamReader(std::string_view text) : ts(text) {}
  bool number(std::string_view name, double& v) { return take(ts.number(name), v); }
  bool flag(std::string_view name, double& v) { return take(ts.flag(name), v); }
  template <class T>
  bool take(const Result<T>& r, double& v) {
    if (!r) {
      error = r.error();
      return false;
    }
    v = static_cast<double>(*r);
    return true;
  }
  TokenStream ts;
  LirkError error;
};

// Reads one argument group of the command (upper case) into v, in the
// order and under the names of the path grammar.
template <class Reader>
bool read_group(Reader& r, char upper, double* v) {
  switch (upper) {
    case 'H':
      return r.number("x", v[0]);
    case 'V':
      return r.number("y", v[0]);
    case 'A':
      return r.number("rx", v[0]) && r.number("ry", v[1]) && r.number("x-axis-rotation", v[2]) &&
             r.flag("large-arc-flag", v[3]) && r.flag("sweep-flag", v[4]) && r.number("x", v[5]) &&
             r.number("y", v[6]);
    default: {
      const int n = upper == 'C' ? 6 : upper == 'S' || upper == 'Q' ? 4 : 2;
      for (int i = 0; i < n; i += 2) {
        if (!r.number("x", v[i]) || !r.number("y", v[i + 1])) return false;
      }
      return true;
    }
  }
}

// The parser, handing the parts of each segment to `add` as it is made
// (command, controls, start, end and index, counted from 0). Returns the
// count of segments.
template <class Add>
Result<std::size_t> parse_segments(std::string_view text, Add&& add) {
  PlainReader in(text);
  if (!in.more()) return fail("No SVG path tokens found");

  std::size_t count = 0;
  char command = 0;
  Point cur, sub;
  Reflection refl;
  auto emit = [&](char c, const SegmentControls& controls, Point start, Point end) {
    add(c, controls, start, end, count++);
  };

  // Reads one group; on anything the plain reader does not take, the group
  // is read again from its start by the token stream, out of line, and a
  // failure is kept in `error`.
  double v[7];
  LirkError error;
  auto slow_group = [&](char upper, std::size_t at) __attribute__((noinline)) -> bool {
    in.seek(at);
    StreamReader slow(text.substr(at));
    if (upper == 'M') {
      TokenStream& ts = slow.ts;
      if (!ts.has(2) || is_letter_token(ts.peek(0)) || is_letter_token(ts.peek(1))) {
        error = LirkError("M command requires x y");
        return false;
      }
    }
    if (!read_group(slow, upper, v)) {
      error = std::move(slow.error);
      return false;
    }
    in.seek(at + slow.ts.offset());
    return true;
  };
  auto group = [&](char upper) -> bool {
    const std::size_t at = in.offset();
    if (read_group(in, upper, v)) [[likely]]
      return true;
    return slow_group(upper, at);
  };

  while (in.more()) {
    if (is_letter(in.peek())) {
      command = in.peek();
      in.skip_char();
    } else if (!command) {
      return fail("Path data must begin with a command");
    }
    const bool rel = command >= 'a' && command <= 'z';
    const char upper = rel ? static_cast<char>(command - 'a' + 'A') : command;
    // Relative coordinates are added to the current point; absolute ones are
    // kept as read (adding zero would turn -0 into 0).
    auto at = [rel, &cur](double x, double y) { return rel ? Point{x + cur.x, y + cur.y} : Point{x, y}; };

    switch (upper) {
      case 'M': {
        refl.clear();
        if (!group('M')) return std::unexpected(std::move(error));
        const Point p = at(v[0], v[1]);
        emit('M', NoControls{}, p, p);
        cur = sub = p;
        command = rel ? 'l' : 'L';
        break;
      }
      case 'Z': {
        refl.clear();
        emit('Z', NoControls{}, cur, sub);
        cur = sub;
        // A number right after Z has no reading: Z takes no arguments.
        if (in.group_ahead()) {
          std::size_t i = in.offset();
          Token t;
          next_token(text, i, t);
          return fail(cat("Unexpected number after Z: ", t));
        }
        break;
      }
      case 'L':
      case 'H':
      case 'V':
        refl.clear();
        while (in.group_ahead()) {
          if (!group(upper)) return std::unexpected(std::move(error));
          Point p;
          if (upper == 'L') p = at(v[0], v[1]);
          else if (upper == 'H') p = {rel ? v[0] + cur.x : v[0], cur.y};
          else p = {cur.x, rel ? v[0] + cur.y : v[0]};
          emit('L', NoControls{}, cur, p);
          cur = p;
        }
        break;
      case 'C':
      case 'S':
        while (in.group_ahead()) {
          if (!group(upper)) return std::unexpected(std::move(error));
          const double* a = v;
          Point c1;
          if (upper == 'C') {
            c1 = at(a[0], a[1]);
            a += 2;
          } else {
            c1 = refl.cubic ? Point{2 * cur.x - refl.c2.x, 2 * cur.y - refl.c2.y} : cur;
          }
          const Point c2 = at(a[0], a[1]);
          const Point p = at(a[2], a[3]);
          emit('C', CubicControls{c1, c2}, cur, p);
          refl.c2 = c2;
          refl.cubic = true;
          refl.quad = false;
          cur = p;
        }
        break;
      case 'Q':
      case 'T':
        while (in.group_ahead()) {
          if (!group(upper)) return std::unexpected(std::move(error));
          const double* a = v;
          Point c;
          if (upper == 'Q') {
            c = at(a[0], a[1]);
            a += 2;
          } else {
            c = refl.quad ? Point{2 * cur.x - refl.q.x, 2 * cur.y - refl.q.y} : cur;
          }
          const Point p = at(a[0], a[1]);
          emit('Q', QuadControls{c}, cur, p);
          refl.q = c;
          refl.quad = true;
          refl.cubic = false;
          cur = p;
        }
        break;
      case 'A':
        refl.clear();
        while (in.group_ahead()) {
          if (!group('A')) return std::unexpected(std::move(error));
          const Point p = at(v[5], v[6]);
          ArcControls a;
          a.large_arc = static_cast<std::int32_t>(v[3]);
          a.sweep = static_cast<std::int32_t>(v[4]);
          a.rx = std::fabs(v[0]);
          a.ry = std::fabs(v[1]);
          a.x_axis_rotation = v[2];
          emit('A', a, cur, p);
          cur = p;
        }
        break;
      default:
        return fail(cat("Unsupported path command: ", std::string_view(&command, 1)));
    }
  }
  if (count == 0) return fail("Path did not produce any commands");
  return count;
}

}  // namespace

Result<void> parse_segments_into(std::string_view text, std::vector<Segment>& segments) {
  // Filled as a local, which no store through a segment can alias.
  std::vector<Segment> segs = std::move(segments);
  segs.clear();
  // Even a dense path spends several bytes on a segment; growth covers the rest.
  segs.reserve(std::min<std::size_t>(text.size() / 8, std::size_t(1) << 22));
  advise_huge_pages(segs.data(), segs.capacity() * sizeof(Segment));
  // Each segment is made in its place in the list.
  auto n = parse_segments(text, [&segs](char c, const SegmentControls& controls, Point start, Point end,
                                        std::size_t index) { segs.emplace_back(c, controls, start, end, index); });
  segments = std::move(segs);
  if (!n) return std::unexpected(n.error());
  return {};
}

Result<PathDataCore> PathDataCore::parse(std::string_view text) {
  PathDataCore core;
  if (auto r = parse_segments_into(text, core.segments); !r) return std::unexpected(r.error());
  // Every start was set while reading, as recompute_starts would set it.
  return core;
}

Result<std::size_t> parse_path_into(std::string_view text, SegmentSink& sink) {
  return parse_segments(text, [&sink](char c, const SegmentControls& controls, Point start, Point end,
                                       std::size_t index) { sink.add(make_segment(c, controls, start, end, index)); });
}

}  // namespace lirk
