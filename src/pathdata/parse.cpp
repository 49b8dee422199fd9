// The path data reader: path data text into absolute segments (M, L, C, Q,
// A and Z), handed one by one to a SegmentSink, by the path model's grammar
// or by the stricter one renderers read (PathGrammar).
//
// One reader serves both. A lexer per grammar cuts the text into command
// letters and argument groups; the reader turns the groups into segments:
// relative coordinates, H and V as lines, the S and T reflections, the pairs
// after a move as lines.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/number.h"
#include "pathdata/path.h"
#include "pathdata/tokens.h"

namespace lirk {
namespace {

// Reads one argument group of the command (upper case) into v, in the
// order and under the names of the path grammar, with the lexer's number
// and flag readers.
template <class Lexer>
bool read_group(Lexer& r, char upper, double* v) {
  switch (upper) {
    case 'H': return r.number("x", v[0]);
    case 'V': return r.number("y", v[0]);
    case 'A':
      return r.number("rx", v[0]) && r.number("ry", v[1]) && r.number("x-axis-rotation", v[2]) &&
             r.flag("large-arc-flag", v[3]) && r.flag("sweep-flag", v[4]) && r.number("x", v[5]) && r.number("y", v[6]);
    default: {
      const int n = upper == 'C' ? 6 : upper == 'S' || upper == 'Q' ? 4 : 2;
      for (int i = 0; i < n; i += 2) {
        if (!r.number("x", v[i]) || !r.number("y", v[i + 1])) return false;
      }
      return true;
    }
  }
}

// ---- The model grammar -------------------------------------------------------

inline constexpr bool starts_token(char c) { return is_ascii_alnum(c) || c == '.' || c == '+' || c == '-'; }

// starts_token of every byte, looked up instead of tested one case at a time.
constexpr auto kStartsToken = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = starts_token(static_cast<char>(c));
  return t;
}();

// Reads plain path arguments straight from the text: plain decimals, and
// arc flags written as a lone 0 or 1 or packed before digits or a point.
// Anything else (an exponent, a long or malformed number, a letter or the
// end where an argument belongs) makes a read return false, and the caller
// reads that whole argument group again with the token stream, which gives
// the exact values and messages. It halves the parse: callgrind counts 35.0M
// instructions for PathDataCore::parse on 2 MB of bench_path.py's path data,
// 65.6M with every group read by the token stream.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips separators; true when a token starts at the read position.
  bool more() {
    while (p_ < end_ && !kStartsToken[static_cast<unsigned char>(*p_)]) ++p_;
    return p_ < end_;
  }
  // True when a token that is no letter follows.
  bool group_ahead() { return more() && !is_ascii_letter(*p_); }
  // The character at the read position; requires more().
  char peek() const { return *p_; }
  void skip_char() { ++p_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  void seek(std::size_t offset) { p_ = begin_ + offset; }

  bool number(const char*, double& v) {
    if (!more()) return false;
    const char* q = read_plain_decimal(p_, end_, v);
    // An e or E may start an exponent; such numbers go the long way.
    if (!q || (q < end_ && (*q | 0x20) == 'e')) return false;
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

// The model grammar: the tokens of tokenize_path (every character that
// starts no token separates), a command letter first, numbers that may
// overflow to an infinity, commands that may stand without arguments. A
// group is read by the plain reader and, where that does not take it, again
// from its start by the token stream, out of line.
class ModelLexer {
 public:
  explicit ModelLexer(std::string_view text) : text_(text), in_(text) {}

  // Whether there is a command to read; a failure when the text holds no
  // token or does not begin with a letter.
  Result<bool> begin() {
    if (!in_.more()) return fail("No SVG path tokens found");
    if (!is_ascii_letter(in_.peek())) return fail("Path data must begin with a command");
    return true;
  }
  bool more() { return in_.more(); }
  // The command letter at the read position.
  char take_command() {
    const char c = in_.peek();
    in_.skip_char();
    return c;
  }
  // Whether another argument group of the current command follows.
  bool group_ahead() { return in_.group_ahead(); }
  [[gnu::always_inline]] bool group(char upper, double* v) {
    const std::size_t at = in_.offset();
    if (plain_group(upper, v)) [[likely]]
      return true;
    return slow_group(upper, at, v);
  }
  // A number right after Z has no reading: Z takes no arguments.
  bool after_close() {
    if (!in_.group_ahead()) return true;
    std::size_t i = in_.offset();
    Token t;
    next_token(text_, i, t);
    error = LirkError(cat("Unexpected number after Z: ", t));
    return false;
  }
  // Every command reads its groups as long as they follow, so the next
  // token is a letter.
  bool end_command() { return true; }

  LirkError error;

 private:
  __attribute__((noinline)) bool plain_group(char upper, double* v) { return read_group(in_, upper, v); }
  __attribute__((noinline)) bool slow_group(char upper, std::size_t at, double* v) {
    in_.seek(at);
    StreamReader slow(text_.substr(at));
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
    in_.seek(at + slow.ts.offset());
    return true;
  }

  std::string_view text_;
  PlainReader in_;
};

// ---- The renderer grammar ------------------------------------------------------

// scan_renderer_number, defined here so that the renderer lexer has it
// inlined: called out of line it cost 0.4M more instructions (callgrind) in
// mergePaths' box reads over Adwaita and a quarter of Breeze.
inline bool scan_number(std::string_view s, std::size_t& i) {
  std::size_t k = i;
  auto digits = [&] {
    std::size_t n = 0;
    while (k < s.size() && is_ascii_digit(s[k])) ++k, ++n;
    return n;
  };
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  std::size_t n = digits();
  if (k < s.size() && s[k] == '.') {
    ++k;
    n += digits();
  }
  if (n == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    const std::size_t mark = k++;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (digits() == 0) k = mark;
  }
  i = k;
  return true;
}

// The grammar renderers read: white space only after a command letter, white
// space with at most one comma between numbers and between groups, the first
// command a move, every command but Z with at least one group, nothing but
// white space after Z, numbers of the number grammar without the words
// (inf, nan) and within the float range, flags a single 0 or 1. Its own
// failures share one message.
class RendererLexer {
 public:
  explicit RendererLexer(std::string_view text) : s_(text) {}

  Result<bool> begin() {
    skip_space();
    if (i_ == s_.size()) return false;
    if (s_[i_] != 'M' && s_[i_] != 'm') return std::unexpected(refusal());
    return true;
  }
  bool more() const { return i_ < s_.size(); }
  char take_command() {
    const char c = s_[i_++];
    skip_space();
    first_ = true;
    return c;
  }
  // The first group of a command is always read; another follows when a
  // number starts after white space with at most one comma.
  bool group_ahead() {
    if (first_) return true;
    const std::size_t before = i_;
    skip_comma_space();
    if (starts_number()) return true;
    i_ = before;
    return false;
  }
  bool group(char upper, double* v) {
    first_ = false;
    lead_ = true;
    if (read_group(*this, upper, v)) return true;
    return refuse();
  }
  bool number(const char*, double& v) {
    lead();
    const std::size_t begin = i_;
    if (!scan_number(s_, i_)) return false;
    const std::optional<double> x = parse_number_text(s_.substr(begin, i_ - begin));
    if (!x || !std::isfinite(*x)) return false;
    v = *x;
    return true;
  }
  bool flag(const char*, double& v) {
    lead();
    if (i_ >= s_.size() || (s_[i_] != '0' && s_[i_] != '1')) return false;
    v = s_[i_++] - '0';
    return true;
  }
  bool after_close() { return true; }
  // What follows a command's groups (or a Z) after white space is the next
  // command letter or the end.
  bool end_command() {
    skip_space();
    if (i_ < s_.size() && !is_ascii_letter(s_[i_])) return refuse();
    return true;
  }

  LirkError error;

 private:
  static LirkError refusal() { return LirkError("Path data does not follow the grammar renderers read"); }
  bool refuse() {
    error = refusal();
    return false;
  }
  void skip_space() {
    while (i_ < s_.size() && is_xml_space(s_[i_])) ++i_;
  }
  void skip_comma_space() {
    skip_space();
    if (i_ < s_.size() && s_[i_] == ',') {
      ++i_;
      skip_space();
    }
  }
  // Every argument but a group's first may follow a comma.
  void lead() {
    if (!lead_) skip_comma_space();
    lead_ = false;
  }
  bool starts_number() const {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    return is_ascii_digit(c) || c == '.' || c == '+' || c == '-';
  }
  std::string_view s_;
  std::size_t i_ = 0;
  bool first_ = false;  // the command's first group is not read yet
  bool lead_ = false;   // the next argument is its group's first
};

// ---- The reader ------------------------------------------------------------------

// What the reader remembers between groups for the S and T reflections.
struct Reflection {
  Point c2;
  bool cubic = false;
  Point q;
  bool quad = false;
  void clear() { cubic = quad = false; }
};

// The reader's drawing state and the segments' way out: the current point,
// the subpath's start, the reflections and the count of segments made.
template <class Sink>
struct Pen {
  explicit Pen(Sink& s) : sink(s) {}
  Sink& sink;
  std::size_t count = 0;
  Point cur, sub;
  Reflection refl;

  void emit(char c, const SegmentControls& controls, Point start, Point end) {
    if constexpr (requires { sink.emplace(c, controls, start, end, count); })
      sink.emplace(c, controls, start, end, count++);
    else sink.add(make_segment(c, controls, start, end, count++));
  }
  // Relative coordinates are added to the current point; absolute ones are
  // kept as read (adding zero would turn -0 into 0).
  Point at(bool rel, double x, double y) const { return rel ? Point{x + cur.x, y + cur.y} : Point{x, y}; }
};

// L, H and V groups, each a line.
template <class Lexer, class Sink>
bool read_lines(Lexer& in, Pen<Sink>& pen, char upper, bool rel, double* v) {
  pen.refl.clear();
  while (in.group_ahead()) {
    if (!in.group(upper, v)) return false;
    Point p;
    if (upper == 'L') p = pen.at(rel, v[0], v[1]);
    else if (upper == 'H') p = {rel ? v[0] + pen.cur.x : v[0], pen.cur.y};
    else p = {pen.cur.x, rel ? v[0] + pen.cur.y : v[0]};
    pen.emit('L', NoControls{}, pen.cur, p);
    pen.cur = p;
  }
  return true;
}

// C and S groups; S reflects the last cubic's second control.
template <class Lexer, class Sink>
bool read_cubics(Lexer& in, Pen<Sink>& pen, char upper, bool rel, double* v) {
  while (in.group_ahead()) {
    if (!in.group(upper, v)) return false;
    const double* a = v;
    Point c1;
    if (upper == 'C') {
      c1 = pen.at(rel, a[0], a[1]);
      a += 2;
    } else {
      const Point& cur = pen.cur;
      c1 = pen.refl.cubic ? Point{2 * cur.x - pen.refl.c2.x, 2 * cur.y - pen.refl.c2.y} : cur;
    }
    const Point c2 = pen.at(rel, a[0], a[1]);
    const Point p = pen.at(rel, a[2], a[3]);
    pen.emit('C', CubicControls{c1, c2}, pen.cur, p);
    pen.refl.c2 = c2;
    pen.refl.cubic = true;
    pen.refl.quad = false;
    pen.cur = p;
  }
  return true;
}

// Q and T groups; T reflects the last quadratic's control.
template <class Lexer, class Sink>
bool read_quads(Lexer& in, Pen<Sink>& pen, char upper, bool rel, double* v) {
  while (in.group_ahead()) {
    if (!in.group(upper, v)) return false;
    const double* a = v;
    Point c;
    if (upper == 'Q') {
      c = pen.at(rel, a[0], a[1]);
      a += 2;
    } else {
      const Point& cur = pen.cur;
      c = pen.refl.quad ? Point{2 * cur.x - pen.refl.q.x, 2 * cur.y - pen.refl.q.y} : cur;
    }
    const Point p = pen.at(rel, a[0], a[1]);
    pen.emit('Q', QuadControls{c}, pen.cur, p);
    pen.refl.q = c;
    pen.refl.quad = true;
    pen.refl.cubic = false;
    pen.cur = p;
  }
  return true;
}

// A groups; the radii are kept as absolute values, and only the end point
// is relative.
template <class Lexer, class Sink>
bool read_arcs(Lexer& in, Pen<Sink>& pen, bool rel, double* v) {
  pen.refl.clear();
  while (in.group_ahead()) {
    if (!in.group('A', v)) return false;
    const Point p = pen.at(rel, v[5], v[6]);
    ArcControls a;
    a.large_arc = static_cast<std::int32_t>(v[3]);
    a.sweep = static_cast<std::int32_t>(v[4]);
    a.rx = std::fabs(v[0]);
    a.ry = std::fabs(v[1]);
    a.x_axis_rotation = v[2];
    pen.emit('A', a, pen.cur, p);
    pen.cur = p;
  }
  return true;
}

// One command: its letter is read, its groups follow.
template <class Lexer, class Sink>
bool read_command(Lexer& in, Pen<Sink>& pen, char letter, double* v) {
  char upper = to_ascii_upper(letter);
  const bool rel = upper != letter;
  if (upper == 'M') {
    pen.refl.clear();
    if (!in.group('M', v)) return false;
    const Point p = pen.at(rel, v[0], v[1]);
    pen.emit('M', NoControls{}, p, p);
    pen.cur = pen.sub = p;
    upper = 'L';  // further pairs draw lines
  }
  switch (upper) {
    case 'L':
    case 'H':
    case 'V': return read_lines(in, pen, upper, rel, v);
    case 'C':
    case 'S': return read_cubics(in, pen, upper, rel, v);
    case 'Q':
    case 'T': return read_quads(in, pen, upper, rel, v);
    case 'A': return read_arcs(in, pen, rel, v);
    case 'Z':
      pen.refl.clear();
      pen.emit('Z', NoControls{}, pen.cur, pen.sub);
      pen.cur = pen.sub;
      return in.after_close();
    default: in.error = LirkError(cat("Unsupported path command: ", std::string_view(&letter, 1))); return false;
  }
}

// The reader: every command of the text by the lexer's grammar, each
// segment to `sink` as it is made; the count of segments.
template <class Lexer, class Sink>
Result<std::size_t> read_segments(std::string_view text, Sink& sink) {
  Lexer in(text);
  const Result<bool> begun = in.begin();
  if (!begun) return std::unexpected(begun.error());
  Pen<Sink> pen(sink);
  if (!*begun) return pen.count;
  double v[7];
  // After each command the lexer stands at the next command letter.
  while (in.more()) {
    if (!read_command(in, pen, in.take_command(), v) || !in.end_command()) return std::unexpected(std::move(in.error));
  }
  return pen.count;
}

// The segments into a list, for the parse (its add is inlined into the reader).
class SegmentList final : public SegmentSink {
 public:
  explicit SegmentList(std::vector<Segment>& list) : list_(list) {}
  void add(const Segment& segment) override { list_.push_back(segment); }
  void emplace(char c, const SegmentControls& controls, Point start, Point end, std::size_t index) {
    list_.emplace_back(controls, start, end, index, c);
  }

 private:
  std::vector<Segment>& list_;
};

}  // namespace

bool scan_renderer_number(std::string_view text, std::size_t& i) { return scan_number(text, i); }

Result<std::size_t> read_path_data(std::string_view text, PathGrammar grammar, SegmentSink& sink) {
  if (grammar == PathGrammar::renderer) return read_segments<RendererLexer>(text, sink);
  return read_segments<ModelLexer>(text, sink);
}

Result<void> parse_segments_into(std::string_view text, std::vector<Segment>& segments) {
  // Filled as a local, which no store through a segment can alias.
  std::vector<Segment> segs = std::move(segments);
  segs.clear();
  // Even a dense path spends several bytes on a segment; growth covers the rest.
  segs.reserve(std::min(text.size() / 8, limits::kParseReserveSegments));
  advise_huge_pages(segs.data(), segs.capacity() * sizeof(Segment));
  SegmentList list(segs);
  auto n = read_segments<ModelLexer>(text, list);
  segments = std::move(segs);
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return fail("Path did not produce any commands");
  return {};
}

Result<PathDataCore> PathDataCore::parse(std::string_view text) {
  PathDataCore core;
  if (auto r = parse_segments_into(text, core.segments); !r) return std::unexpected(r.error());
  // Every start was set while reading, as recompute_starts would set it.
  return core;
}

Result<std::size_t> parse_path_into(std::string_view text, SegmentSink& sink) {
  auto n = read_segments<ModelLexer>(text, sink);
  if (n && *n == 0) return fail("Path did not produce any commands");
  return n;
}

}  // namespace lirk
