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

void append_segment(std::string& out, const Segment& seg, std::uint64_t decimals, bool minify, bool rel,
                    Shorthands options, const PrintState& st) {
  const Point o = rel ? st.current : Point{};
  const double dx = seg.end.x - st.current.x;
  const double dy = seg.end.y - st.current.y;
  switch (seg.command) {
    case 'M': {
      const double v[] = {seg.end.x - o.x, seg.end.y - o.y};
      append_command(out, rel_letter('M', rel), v, decimals, minify);
      return;
    }
    case 'L': {
      if (options.lines) {
        if (std::fabs(dy) <= kShorthandEps) {
          const double v[] = {seg.end.x - o.x};
          append_command(out, rel_letter('H', rel), v, decimals, minify);
          return;
        }
        if (std::fabs(dx) <= kShorthandEps) {
          const double v[] = {seg.end.y - o.y};
          append_command(out, rel_letter('V', rel), v, decimals, minify);
          return;
        }
      }
      const double v[] = {seg.end.x - o.x, seg.end.y - o.y};
      append_command(out, rel_letter('L', rel), v, decimals, minify);
      return;
    }
    case 'C': {
      const CubicControls* c = seg.cubic();
      if (!c) return;
      if (options.curves && st.prev_cubic &&
          std::fabs(c->c1.x - (2 * st.current.x - st.last_c2.x)) <= kShorthandEps &&
          std::fabs(c->c1.y - (2 * st.current.y - st.last_c2.y)) <= kShorthandEps) {
        const double v[] = {c->c2.x - o.x, c->c2.y - o.y, seg.end.x - o.x, seg.end.y - o.y};
        append_command(out, rel_letter('S', rel), v, decimals, minify);
        return;
      }
      const double v[] = {c->c1.x - o.x, c->c1.y - o.y, c->c2.x - o.x, c->c2.y - o.y, seg.end.x - o.x,
                          seg.end.y - o.y};
      append_command(out, rel_letter('C', rel), v, decimals, minify);
      return;
    }
    case 'Q': {
      const QuadControls* q = seg.quad();
      if (!q) return;
      if (options.curves && st.prev_quad &&
          std::fabs(q->c.x - (2 * st.current.x - st.last_q.x)) <= kShorthandEps &&
          std::fabs(q->c.y - (2 * st.current.y - st.last_q.y)) <= kShorthandEps) {
        const double v[] = {seg.end.x - o.x, seg.end.y - o.y};
        append_command(out, rel_letter('T', rel), v, decimals, minify);
        return;
      }
      const double v[] = {q->c.x - o.x, q->c.y - o.y, seg.end.x - o.x, seg.end.y - o.y};
      append_command(out, rel_letter('Q', rel), v, decimals, minify);
      return;
    }
    case 'A': {
      const ArcControls* a = seg.arc();
      if (!a) return;
      const double v[] = {a->rx,
                          a->ry,
                          a->x_axis_rotation,
                          static_cast<double>(a->large_arc),
                          static_cast<double>(a->sweep),
                          seg.end.x - o.x,
                          seg.end.y - o.y};
      append_command(out, rel_letter('A', rel), v, decimals, minify);
      return;
    }
    case 'Z':
      out.push_back(rel ? 'z' : 'Z');
      return;
    default:
      return;
  }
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
