// The editable model of SVG path data: absolute segments M, L, C, Q, A, Z.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace lirk {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct NoControls {
  friend bool operator==(const NoControls&, const NoControls&) = default;
};
struct CubicControls {
  Point c1, c2;
  friend bool operator==(const CubicControls&, const CubicControls&) = default;
};
struct QuadControls {
  Point c;
  friend bool operator==(const QuadControls&, const QuadControls&) = default;
};
struct ArcControls {
  std::int32_t large_arc = 0;
  std::int32_t sweep = 0;
  double rx = 0;  // stored as absolute values
  double ry = 0;
  double x_axis_rotation = 0;  // degrees, as written
  friend bool operator==(const ArcControls&, const ArcControls&) = default;
};

using SegmentControls = std::variant<NoControls, CubicControls, QuadControls, ArcControls>;

// The controls come first and the index (32 bits: a list of 2^32 segments
// would take 320 GiB) shares its word with the letter, so that a segment takes
// 80 bytes where the letter first and a 64-bit index took 88. On the 10 MB of
// bench_path.py, PathData.parse then grows the peak resident memory by 6.68
// bytes per input byte in place of 7.00; callgrind (cg.sh, the bench's path
// calls) and the bench's times show no change beyond noise.
struct Segment {
  SegmentControls controls;
  Point start;
  Point end;
  std::uint32_t index = 0;
  char command = 'M';  // M, L, C, Q, A or Z

  const CubicControls* cubic() const { return std::get_if<CubicControls>(&controls); }
  const QuadControls* quad() const { return std::get_if<QuadControls>(&controls); }
  const ArcControls* arc() const { return std::get_if<ArcControls>(&controls); }
  friend bool operator==(const Segment&, const Segment&) = default;
};
static_assert(sizeof(Segment) <= 80, "a segment's members are ordered to leave no padding but the last word's");

// A segment from its parts.
inline Segment make_segment(char command, SegmentControls controls, Point start, Point end, std::size_t index = 0) {
  Segment s;
  s.command = command;
  s.controls = controls;
  s.start = start;
  s.end = end;
  s.index = index;
  return s;
}

// The optimisation options a path carries, each one on or off. They
// accumulate: optimizing with a profile sets the profile's options, and the
// printer reads shortest, lines and shorthands.
struct PathFlags {
  bool remove_useless = false;      // removeUselessCommands
  bool remove_orphan_dots = false;  // removeOrphanDots
  bool shorthands = false;          // useShorthands
  bool lines = false;               // useHorizontalAndVerticalLines
  bool shortest = false;            // useRelativeAbsolute
  bool reverse = false;             // useReverse
  bool close_path = false;          // useClosePath

  // Sets every option that `more` sets.
  void merge(const PathFlags& more) {
    remove_useless |= more.remove_useless;
    remove_orphan_dots |= more.remove_orphan_dots;
    shorthands |= more.shorthands;
    lines |= more.lines;
    shortest |= more.shortest;
    reverse |= more.reverse;
    close_path |= more.close_path;
  }
};

struct PathDataCore {
  std::vector<Segment> segments;
  PathFlags options;
  bool relative = false;

  static Result<PathDataCore> parse(std::string_view text);
};

// The segments of PathDataCore::parse(text) into `segments` (emptied first,
// its room kept): for a caller that reads many paths, one after another. On
// a failure it holds the segments read before it.
Result<void> parse_segments_into(std::string_view text, std::vector<Segment>& segments);

// Receives segments one by one as a reader makes them.
class SegmentSink {
 public:
  virtual void add(const Segment& segment) = 0;

 protected:
  ~SegmentSink() = default;
};

// PathDataCore::parse handing each segment to `sink` instead of keeping a
// list (indexes and starts set as parse sets them); the count of segments, or
// parse's failure (the sink may have received segments before it).
Result<std::size_t> parse_path_into(std::string_view text, SegmentSink& sink);

// The grammars of read_path_data.
enum class PathGrammar {
  // PathDataCore::parse's: the tokens of tokenize_path (every character that
  // starts no token separates them), a command letter first, numbers that may
  // overflow to an infinity, command letters without arguments; every
  // failure has its own message.
  model,
  // The stricter one renderers read: white space, and at most one comma
  // between numbers and between groups, as the only separators; a move
  // first; at least one group for every command but Z; nothing but white
  // space after Z; numbers within the float range (without the words inf
  // and nan); flags a single 0 or 1. Empty or blank text reads as no
  // segments. An unknown command letter fails as in the model grammar, any
  // other failure with one message.
  renderer,
};

// Reads path data by `grammar`, handing each segment to `sink` as it is made
// (absolute, starts set, indexes from 0); the count of segments, or the
// first failure (the sink may have received segments before it). A model
// text that gives no segment is no failure here (parse refuses it).
Result<std::size_t> read_path_data(std::string_view text, PathGrammar grammar, SegmentSink& sink);

// Moves i past the number of the renderers' grammar that starts there (a
// sign, digits with at most one point and at least one digit, an exponent
// only where it has digits); false, i kept, when none starts there.
bool scan_renderer_number(std::string_view text, std::size_t& i);

// Recomputes every start (and the end of every Z) in place; indexes untouched.
void recompute_starts_in_place(std::vector<Segment>& segments);
// A copy of the list with starts recomputed.
std::vector<Segment> recompute_starts(const std::vector<Segment>& segments);
// recompute_starts_in_place, then the indexes renumbered 0, 1, 2, ..., in one walk.
void recompute_and_renumber(std::vector<Segment>& segments);
// The list split at every M that follows at least one segment of its group.
std::vector<std::vector<Segment>> subpath_groups(const std::vector<Segment>& segments);

// ---- Printing -------------------------------------------------------------

// State carried from segment to segment while printing.
struct PrintState {
  Point current;
  Point subpath_start;
  Point last_c2;
  bool prev_cubic = false;
  Point last_q;
  bool prev_quad = false;
};

// Path data text of a segment list, with no room beyond its bytes (callers
// keep it, often for a document's life). Never fails; an empty list gives "".
std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals, bool minify, bool relative,
                           PathFlags flags);
// The same text into `out` (emptied first, its room kept).
void serialize_path_into(std::string& out, const std::vector<Segment>& segments, std::uint64_t decimals, bool minify,
                         bool relative, PathFlags flags);

// The values of `minify` and `relative` for calls that pass them as they are.
inline constexpr bool kMinified = true;
inline constexpr bool kAbsolute = false;
inline constexpr bool kRelative = true;

// serialize_path one segment at a time: the same text, without a list.
class PathPrinter final : public SegmentSink {
 public:
  // `reserve` bytes are set aside for the text at the start; of the flags
  // only shortest, lines and shorthands matter here.
  PathPrinter(std::uint64_t decimals, bool minify, bool relative, PathFlags flags, std::size_t reserve = 0);
  // The same, writing into `buffer` (emptied first, its room kept).
  PathPrinter(std::uint64_t decimals, bool minify, bool relative, PathFlags flags, std::size_t reserve,
              std::string buffer);
  void add(const Segment& segment) override;
  // The text so far; the printer is left empty.
  std::string take() { return std::move(out_); }

 private:
  std::uint64_t decimals_;
  double scale_;  // 10^decimals where every number may take the inline path
  bool minify_, relative_, shortest_, lines_, curves_, inline_;
  PrintState state_;
  std::string out_, alt_;
};

// True when printed path data holds no infinite or NaN number. The printer
// writes those as inf and NaN, and no path command uses the letters i or N;
// a relative step between two far-apart finite points can still overflow.
inline bool printed_finite(std::string_view d) {
  return !std::memchr(d.data(), 'i', d.size()) && !std::memchr(d.data(), 'N', d.size());
}

// Printed path data as it is, or a failure when it holds a number that no
// path reader takes back (an overflowing input number, or one that a matrix
// or an arc conversion took beyond the float range).
inline Result<std::string> finite_path_text(std::string text) {
  if (!printed_finite(text)) return fail("Path data holds a number beyond the float range");
  return text;
}

// One segment's text (possibly empty) against the printing state.
std::string segment_to_text(const Segment& seg, std::uint64_t decimals, bool minify, bool relative, PathFlags flags,
                            const PrintState& state);

// A command letter followed by its numbers.
std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals, bool minify);

}  // namespace lirk
