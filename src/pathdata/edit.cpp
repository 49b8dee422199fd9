// The path operation language and the edits behind it.
#include "pathdata/edit.h"

#include <cmath>
#include <cstdio>

#include "base/number.h"
#include "pathdata/optimize.h"
#include "pathdata/tokens.h"
#include "pathdata/transform.h"

namespace lirk {
namespace {

// Tolerance used when checking whether two coordinates coincide.
constexpr double kEps = 1e-9;

// Points count as apart when x or y differs by more than 1e-9. (0,0) and (0,1e-10) coincide, so no
// closing line is added between them.
inline bool far_apart(Point a, Point b) { return std::fabs(a.x - b.x) > kEps || std::fabs(a.y - b.y) > kEps; }

// A one-character view over the segment's own command byte; it is valid only while that segment
// lives.
inline std::string_view letter(const Segment& s) { return std::string_view(&s.command, 1); }

// Builds a segment with no control points that carries the given index; used for added closing
// lines, L-to-C conversions and rebuilt Z's.
Segment plain(char command, Point start, Point end, std::size_t index) {
  return make_segment(command, NoControls{}, start, end, index);
}

// The drawing segments of a subpath: everything after its M but the Z's.
std::vector<Segment> drawing_segments(const std::vector<Segment>& group) {
  std::vector<Segment> out;
  out.reserve(group.size());
  // Starts at 1 to skip the leading M; both callers use it only on groups whose first segment is
  // an M.
  for (std::size_t i = 1; i < group.size(); ++i) {
    if (group[i].command != 'Z') out.push_back(group[i]);
  }
  return out;
}

// A Z anywhere in the group marks it as closed, not only a final one.
bool holds_z(const std::vector<Segment>& group) {
  for (const Segment& s : group) {
    if (s.command == 'Z') return true;
  }
  return false;
}

// The list of groups back as one segment list, starts and indexes fresh.
std::vector<Segment> join(std::vector<std::vector<Segment>>& groups) {
  std::vector<Segment> out;
  // The segments are moved out, so the groups hold moved-from segments afterwards and must not be
  // used again.
  for (auto& g : groups) out.insert(out.end(), std::make_move_iterator(g.begin()), std::make_move_iterator(g.end()));
  recompute_and_renumber(out);
  return out;
}

// The group holding a segment whose index is `index`, or groups.size().
std::size_t group_of(const std::vector<std::vector<Segment>>& groups, std::uint64_t index) {
  // Matches the segment's index field, not its position. A linear scan over all groups returns the
  // first group that contains it.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const Segment& s : groups[g]) {
      if (s.index == index) return g;
    }
  }
  return groups.size();
}

Result<void> transform_by(PathDataCore& path, const std::vector<double>& v) {
  // Reads exactly v[0] to v[5]; every caller passes six values.
  return transform(path, AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]});
}

Result<void> matrix_operation(PathDataCore& path, std::string_view args) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // Splits on CSS spaces and commas, and runs of separators count as one. So "1, 0 0 1,,5 6" gives
  // six parts, while an empty string gives none and fails below.
  while (i < args.size()) {
    const char ch = args[i];
    if (is_css_space(ch) || ch == ',') {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < args.size()) {
      const char c = args[i];
      if (is_css_space(c) || c == ',') break;
      ++i;
    }
    // A seventh part fails immediately, without scanning the rest of the text.
    if (parts.size() == 6) return fail("matrix requires 6 comma- or space-separated numbers");
    parts.push_back(args.substr(from, i - from));
  }
  if (parts.size() != 6) return fail("matrix requires 6 comma- or space-separated numbers");
  std::vector<double> v;
  for (std::string_view p : parts) {
    auto n = parse_number_text(p);
    // A bad number reports the whole argument text, quoted, not just the part that failed.
    if (!n) return fail(cat("Invalid matrix value in ", quoted(args)));
    v.push_back(*n);
  }
  return transform_by(path, v);
}

Result<void> origin_operation(PathDataCore& path, std::string_view args) {
  // "3" selects item 3, and "2:subpath" selects subpath 2. Only the text up to the next colon is
  // compared, so "2:subpath:x" is also subpath mode, while "2:other" quietly means item mode.
  const std::size_t colon = args.find(':');
  const std::string_view first = args.substr(0, colon);
  // Covers both "" and ":subpath", where the index is empty.
  if (first.empty()) return fail("origin requires itemIndex");
  auto index = parse_non_negative_int(first, "origin itemIndex");
  if (!index) return std::unexpected(index.error());
  bool subpath = false;
  if (colon != std::string_view::npos) {
    const std::string_view rest = args.substr(colon + 1);
    subpath = rest.substr(0, rest.find(':')) == "subpath";
  }
  return change_origin(path, *index, subpath);
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", ch);
          out += buf;
        } else {
          out.push_back(static_cast<char>(ch));
        }
    }
  }
  out.push_back('"');
  return out;
}

Result<void> apply_operation(PathDataCore& path, std::string_view op) {
  // The form "matrix(...)" is checked first. The size test needs at least "matrix()", and
  // substr(7, size - 8) removes "matrix(" and the final ")", so "matrix(1 0 0 1 5 6)" yields "1 0
  // 0 1 5 6".
  if (op.size() >= 8 && op.starts_with("matrix(") && op.ends_with(")")) {
    return matrix_operation(path, op.substr(7, op.size() - 8));
  }
  // Otherwise the name is the text before the first colon and the arguments are everything after
  // it; without a colon the arguments are empty.
  const std::size_t colon = op.find(':');
  const std::string_view name = op.substr(0, colon);
  const std::string_view args = colon == std::string_view::npos ? std::string_view() : op.substr(colon + 1);

  if (name == "scale" || name == "translate") {
    // op is passed along for the error message. "scale:2,3" becomes the matrix {2,0,0,3,0,0}, and
    // "translate:5,6" becomes {1,0,0,1,5,6}.
    auto v = parse_number_list(args, 2, op);
    if (!v) return std::unexpected(v.error());
    const auto& n = *v;
    if (name == "scale") return transform_by(path, {n[0], 0, 0, n[1], 0, 0});
    return transform_by(path, {1, 0, 0, 1, n[0], n[1]});
  }
  if (name == "rotate") {
    auto v = parse_number_list(args, 3, op);
    if (!v) return std::unexpected(v.error());
    // The arguments are ox, oy, degrees, so "rotate:10,20,90" turns the path 90 degrees about
    // (10,20). rotation_degrees_about takes the angle first.
    return transform(path, rotation_degrees_about((*v)[2], (*v)[0], (*v)[1]));
  }
  // The colon spelling "matrix:1,0,0,1,5,6" reaches the same parser as the bracket form.
  if (name == "matrix") return matrix_operation(path, args);
  if (name == "origin") return origin_operation(path, args);
  if (name == "reverse") {
    // "reverse" alone reverses every subpath, while "reverse:4" reverses only the subpath holding
    // item 4.
    if (args.empty()) return reverse(path, std::nullopt);
    auto index = parse_non_negative_int(args, "reverse itemIndex");
    if (!index) return std::unexpected(index.error());
    return reverse(path, *index);
  }
  if (name == "relative" || name == "absolute") {
    // Only the output flag is set, and any arguments are ignored, so "relative:xyz" is accepted.
    path.relative = name == "relative";
    return {};
  }
  // A bare "optimize" uses the "safe" profile; otherwise the argument text is passed on as the
  // profile name.
  if (name == "optimize") return optimize(path, args.empty() ? std::string_view("safe") : args);
  // Four spellings select the same conversion.
  if (name == "cubic" || name == "cubics" || name == "toCubics" || name == "to-cubics") return to_cubics(path);
  return fail(cat("Unknown operation: ", name));
}

Result<std::vector<Segment>> reverse_group(const std::vector<Segment>& input) {
  // A group that does not start with M, or that has nothing but an M and Z's, is returned
  // unchanged. An open M0,0 L10,0 L10,10 becomes M10,10 L10,0 L0,0.
  if (input.empty() || input.front().command != 'M') return input;
  std::vector<Segment> group = recompute_starts(input);
  std::vector<Segment> draw = drawing_segments(group);
  if (draw.empty()) return input;
  const bool closed = holds_z(group);
  const Point origin = group.front().end;
  // In a closed subpath whose last point is away from the M point, an explicit line back to the M
  // point is added first, so the reversed path still covers the closing edge.
  if (closed && far_apart(draw.back().end, origin)) {
    draw.push_back(plain('L', draw.back().end, origin, draw.back().index));
  }
  std::vector<Segment> out;
  out.reserve(draw.size() + 2);
  Segment m = group.front();
  // A closed subpath keeps its M point as the start; an open one starts where it used to end.
  m.end = closed ? origin : draw.back().end;
  m.start = m.end;
  out.push_back(m);
  for (auto it = draw.rbegin(); it != draw.rend(); ++it) {
    Segment s = *it;
    // Each segment is walked backward, so its start and end swap.
    s.start = it->end;
    s.end = it->start;
    switch (it->command) {
      case 'L': break;
      case 'C': {
        const CubicControls* c = it->cubic();
        if (!c) return fail(cat("Unsupported segment for reverse: ", letter(*it)));
        // A reversed cubic uses its two control points in swapped order; a quadratic's single
        // control needs no change.
        s.controls = CubicControls{c->c2, c->c1};
        break;
      }
      case 'Q':
        if (!it->quad()) return fail(cat("Unsupported segment for reverse: ", letter(*it)));
        break;
      case 'A': {
        const ArcControls* a = it->arc();
        if (!a) return fail(cat("Unsupported segment for reverse: ", letter(*it)));
        ArcControls flipped = *a;
        // The sweep flag is flipped so the arc traces the same curve backward; radii, rotation and
        // the large-arc flag stay the same.
        flipped.sweep = a->sweep == 0 ? 1 : 0;
        s.controls = flipped;
        break;
      }
      default: return fail(cat("Unsupported segment for reverse: ", letter(*it)));
    }
    out.push_back(s);
  }
  if (closed) out.push_back(plain('Z', origin, origin, group.back().index));
  // Start points are recomputed from the new order before the group goes back to join.
  recompute_starts_in_place(out);
  return out;
}

Result<void> reverse(PathDataCore& path, std::optional<std::uint64_t> index) {
  // All work is done on local groups and path.segments is assigned only at the end, so an
  // out-of-range index or an unsupported segment leaves the path unchanged.
  auto groups = subpath_groups(path.segments);
  std::size_t only = groups.size();
  if (index) {
    only = group_of(groups, *index);
    // The index is a segment index, not a subpath number; an index that no segment carries fails
    // here.
    if (only == groups.size()) return fail(cat("item index ", std::to_string(*index), " is out of range"));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (index && g != only) continue;
    auto r = reverse_group(groups[g]);
    if (!r) return std::unexpected(r.error());
    groups[g] = std::move(*r);
  }
  path.segments = join(groups);
  return {};
}

Result<void> change_origin(PathDataCore& path, std::uint64_t index, bool subpath) {
  auto groups = subpath_groups(path.segments);
  // Subpath mode rotates the list of subpaths so the chosen one comes first. With 3 subpaths and
  // index 1, the order becomes 1, 2, 0. Index 3 or more fails.
  if (subpath) {
    if (index >= groups.size()) return fail(cat("origin subpath index ", std::to_string(index), " is out of range"));
    std::vector<std::vector<Segment>> order;
    order.reserve(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) order.push_back(std::move(groups[(index + k) % groups.size()]));
    path.segments = join(order);
    return {};
  }
  // Item mode finds the subpath that contains the segment. The path changes only through the final
  // join, so any failure leaves it untouched.
  const std::size_t g = group_of(groups, index);
  if (g == groups.size()) return fail(cat("item index ", std::to_string(index), " is out of range"));
  std::vector<Segment>& group = groups[g];
  if (group.front().command == 'M') {
    // Only a closed subpath can start at another segment. A group that does not begin with M, or
    // has no drawing segments, is simply rejoined.
    if (!holds_z(group)) return fail("origin can only rotate closed subpaths");
    std::vector<Segment> draw = drawing_segments(group);
    if (!draw.empty()) {
      const Point origin = group.front().end;
      // Example: M0,0 L10,0 L10,10 Z gains L0,0. Choosing L10,10 gives M10,0 L10,10 L0,0 L10,0 Z,
      // the same outline started at (10,0).
      if (far_apart(draw.back().end, origin)) {
        draw.push_back(plain('L', draw.back().end, origin, draw.back().index));
      }
      std::size_t found = draw.size();
      for (std::size_t k = 0; k < draw.size(); ++k) {
        if (draw[k].index == index) {
          found = k;
          break;
        }
      }
      // The M and Z are not in draw, so choosing their index fails here.
      if (found == draw.size())
        return fail(cat("origin item index ", std::to_string(index), " is not a drawable item in its subpath"));
      const Point start = draw[found].start;
      std::vector<Segment> out;
      out.reserve(draw.size() + 2);
      Segment m = group.front();
      m.start = m.end = start;
      out.push_back(m);
      out.insert(out.end(), draw.begin() + static_cast<std::ptrdiff_t>(found), draw.end());
      out.insert(out.end(), draw.begin(), draw.begin() + static_cast<std::ptrdiff_t>(found));
      out.push_back(plain('Z', start, start, group.back().index));
      group = std::move(out);
    }
  }
  path.segments = join(groups);
  return {};
}

// Converts every segment to absolute cubics. Start points are recomputed first, because each
// conversion needs the true current point.
Result<void> to_cubics(PathDataCore& path) {
  const std::vector<Segment> segs = recompute_starts(path.segments);
  std::size_t arcs = 0, closes = 0;
  for (const Segment& seg : segs) {
    arcs += seg.command == 'A';
    closes += seg.command == 'Z';
  }
  std::vector<Segment> out;
  out.reserve(segs.size() + 3 * arcs + closes);  // an arc gives at most four curves, a Z one more
  // cur is the current point and sub is the start of the current subpath, which a Z returns to.
  Point cur, sub;
  // A cubic that draws the straight line from p to q.
  auto line_cubic = [](Point p, Point q, std::size_t index) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    Segment s = plain('C', p, q, index);
    // Controls lie one third and two thirds along the line. From (0,0) to (3,6), they are (1,2)
    // and (2,4).
    s.controls = CubicControls{{p.x + dx / 3, p.y + dy / 3}, {p.x + (dx + dx) / 3, p.y + (dy + dy) / 3}};
    return s;
  };
  for (const Segment& seg : segs) {
    switch (seg.command) {
      case 'M':
        out.push_back(seg);
        cur = sub = seg.end;
        break;
      case 'L':
        out.push_back(line_cubic(cur, seg.end, seg.index));
        cur = seg.end;
        break;
      case 'C':
        if (!seg.cubic()) return fail(cat("Unsupported segment for cubic conversion: ", letter(seg)));
        out.push_back(seg);
        cur = seg.end;
        break;
      case 'Q': {
        const QuadControls* q = seg.quad();
        if (!q) return fail(cat("Unsupported segment for cubic conversion: ", letter(seg)));
        const Point p = cur, e = seg.end, k = q->c;
        Segment s = plain('C', p, e, seg.index);
        // Degree raising: c1 = p + 2/3(k - p) and c2 = e + 2/3(k - e). With p (0,0), k (3,3) and e
        // (6,0), c1 is (2,2) and c2 is (4,2).
        s.controls = CubicControls{{p.x + ((k.x - p.x) + (k.x - p.x)) / 3, p.y + ((k.y - p.y) + (k.y - p.y)) / 3},
                                   {e.x + ((k.x - e.x) + (k.x - e.x)) / 3, e.y + ((k.y - e.y) + (k.y - e.y)) / 3}};
        out.push_back(s);
        cur = seg.end;
        break;
      }
      case 'A':
        if (!seg.arc()) return fail(cat("Unsupported segment for cubic conversion: ", letter(seg)));
        // append_arc_cubics pushes the curves into out itself; its error is returned unchanged,
        // and path is not yet modified.
        if (auto r = append_arc_cubics(out, seg); !r) return r;
        cur = seg.end;
        break;
      case 'Z':
        // When the subpath does not end at its start, for example cur (10,10) and sub (0,0), a
        // line cubic is added before the Z so the closing edge is a curve too.
        if (far_apart(cur, sub)) out.push_back(line_cubic(cur, sub, seg.index));
        out.push_back(seg);
        // After a Z, drawing continues from the subpath start, as in SVG.
        cur = sub;
        break;
      default: return fail(cat("Unsupported segment for cubic conversion: ", letter(seg)));
    }
  }
  recompute_and_renumber(out);
  path.segments = std::move(out);
  // The result is marked absolute, so later serialization writes it with absolute commands.
  path.relative = false;
  return {};
}

}  // namespace lirk
