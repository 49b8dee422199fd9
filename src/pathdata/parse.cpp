// The path data reader and the shared walks over segment lists.
#include <algorithm>
#include <cmath>
#include <initializer_list>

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

Segment make(char command, SegmentControls controls, Point start, Point end) {
  return make_segment(command, controls, start, end);
}

}  // namespace

bool option_on(const PathOptions& options, std::string_view name) {
  auto it = options.find(name);
  return it != options.end() && it->second;
}

Result<PathDataCore> PathDataCore::parse(std::string_view text) {
  TokenStream ts(text);
  if (ts.at_end()) return fail("No SVG path tokens found");

  std::vector<Segment> segs;
  segs.reserve(std::min<std::size_t>(text.size() / 16, std::size_t(1) << 20));
  char command = 0;
  Point cur, sub;
  Reflection refl;

  // Reads one coordinate pair under the names x and y.
  auto pair = [&ts](Point& p) -> Result<void> {
    auto x = ts.number("x");
    if (!x) return std::unexpected(x.error());
    auto y = ts.number("y");
    if (!y) return std::unexpected(y.error());
    p = {*x, *y};
    return {};
  };
  auto more_groups = [&ts] { return !ts.at_end() && !is_letter_token(ts.peek()); };

  while (!ts.at_end()) {
    if (is_letter_token(ts.peek())) {
      command = ts.peek()[0];
      ts.advance();
    } else if (!command) {
      return fail("Path data must begin with a command");
    }
    const bool rel = command >= 'a' && command <= 'z';
    const char upper = rel ? static_cast<char>(command - 'a' + 'A') : command;
    auto absolute = [&](Point p) { return rel ? Point{p.x + cur.x, p.y + cur.y} : p; };

    switch (upper) {
      case 'M': {
        refl.clear();
        if (!ts.has(2) || is_letter_token(ts.peek(0)) || is_letter_token(ts.peek(1)))
          return fail("M command requires x y");
        Point p;
        if (auto r = pair(p); !r) return std::unexpected(r.error());
        p = absolute(p);
        segs.push_back(make('M', NoControls{}, p, p));
        cur = sub = p;
        command = rel ? 'l' : 'L';
        break;
      }
      case 'Z': {
        refl.clear();
        segs.push_back(make('Z', NoControls{}, cur, sub));
        cur = sub;
        // A number right after Z has no reading: Z takes no arguments.
        if (more_groups()) return fail(cat("Unexpected number after Z: ", ts.peek()));
        break;
      }
      case 'L':
        refl.clear();
        while (more_groups()) {
          Point p;
          if (auto r = pair(p); !r) return std::unexpected(r.error());
          p = absolute(p);
          segs.push_back(make('L', NoControls{}, cur, p));
          cur = p;
        }
        break;
      case 'H':
      case 'V':
        refl.clear();
        while (more_groups()) {
          auto v = ts.number(upper == 'H' ? "x" : "y");
          if (!v) return std::unexpected(v.error());
          Point p = cur;
          if (upper == 'H') p.x = rel ? *v + cur.x : *v;
          else p.y = rel ? *v + cur.y : *v;
          segs.push_back(make('L', NoControls{}, cur, p));
          cur = p;
        }
        break;
      case 'C':
      case 'S':
        while (more_groups()) {
          Point c1, c2, p;
          if (upper == 'C') {
            if (auto r = pair(c1); !r) return std::unexpected(r.error());
            c1 = absolute(c1);
          } else {
            c1 = refl.cubic ? Point{2 * cur.x - refl.c2.x, 2 * cur.y - refl.c2.y} : cur;
          }
          if (auto r = pair(c2); !r) return std::unexpected(r.error());
          if (auto r = pair(p); !r) return std::unexpected(r.error());
          c2 = absolute(c2);
          p = absolute(p);
          segs.push_back(make('C', CubicControls{c1, c2}, cur, p));
          refl.c2 = c2;
          refl.cubic = true;
          refl.quad = false;
          cur = p;
        }
        break;
      case 'Q':
      case 'T':
        while (more_groups()) {
          Point c, p;
          if (upper == 'Q') {
            if (auto r = pair(c); !r) return std::unexpected(r.error());
            c = absolute(c);
          } else {
            c = refl.quad ? Point{2 * cur.x - refl.q.x, 2 * cur.y - refl.q.y} : cur;
          }
          if (auto r = pair(p); !r) return std::unexpected(r.error());
          p = absolute(p);
          segs.push_back(make('Q', QuadControls{c}, cur, p));
          refl.q = c;
          refl.quad = true;
          refl.cubic = false;
          cur = p;
        }
        break;
      case 'A':
        refl.clear();
        while (more_groups()) {
          auto rx = ts.number("rx");
          if (!rx) return std::unexpected(rx.error());
          auto ry = ts.number("ry");
          if (!ry) return std::unexpected(ry.error());
          auto rot = ts.number("x-axis-rotation");
          if (!rot) return std::unexpected(rot.error());
          auto large = ts.flag("large-arc-flag");
          if (!large) return std::unexpected(large.error());
          auto sweep = ts.flag("sweep-flag");
          if (!sweep) return std::unexpected(sweep.error());
          Point p;
          if (auto r = pair(p); !r) return std::unexpected(r.error());
          p = absolute(p);
          ArcControls a;
          a.large_arc = *large;
          a.sweep = *sweep;
          a.rx = std::fabs(*rx);
          a.ry = std::fabs(*ry);
          a.x_axis_rotation = *rot;
          segs.push_back(make('A', a, cur, p));
          cur = p;
        }
        break;
      default:
        return fail(cat("Unsupported path command: ", std::string_view(&command, 1)));
    }
  }
  if (segs.empty()) return fail("Path did not produce any commands");
  // Every start was set while reading, as recompute_starts would set it.
  renumber(segs);
  PathDataCore core;
  core.segments = std::move(segs);
  return core;
}

void recompute_starts_in_place(std::vector<Segment>& segments) {
  Point cur, sub;
  for (Segment& s : segments) {
    switch (s.command) {
      case 'M':
        s.start = s.end;
        cur = sub = s.end;
        break;
      case 'Z':
        s.start = cur;
        s.end = sub;
        cur = sub;
        break;
      default:
        s.start = cur;
        cur = s.end;
        break;
    }
  }
}

std::vector<Segment> recompute_starts(const std::vector<Segment>& segments) {
  std::vector<Segment> out = segments;
  recompute_starts_in_place(out);
  return out;
}

void renumber(std::vector<Segment>& segments) {
  for (std::size_t i = 0; i < segments.size(); ++i) segments[i].index = i;
}

std::vector<std::vector<Segment>> subpath_groups(const std::vector<Segment>& segments) {
  std::vector<std::vector<Segment>> groups;
  std::vector<Segment> current;
  for (const Segment& s : segments) {
    if (s.command == 'M' && !current.empty()) {
      groups.push_back(std::move(current));
      current.clear();
    }
    current.push_back(s);
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

json::JsonValue PathDataCore::command_items() const {
  json::Array items;
  items.reserve(segments.size());
  for (const Segment& s : segments) {
    json::Array args;
    std::string_view letter(&s.command, 1);
    auto add = [&args](std::initializer_list<double> values) {
      for (double v : values) args.emplace_back(v);
    };
    switch (s.command) {
      case 'M':
      case 'L':
        add({s.end.x, s.end.y});
        break;
      case 'C':
        if (auto* c = s.cubic()) add({c->c1.x, c->c1.y, c->c2.x, c->c2.y, s.end.x, s.end.y});
        else letter = "?";
        break;
      case 'Q':
        if (auto* q = s.quad()) add({q->c.x, q->c.y, s.end.x, s.end.y});
        else letter = "?";
        break;
      case 'A':
        if (auto* a = s.arc())
          add({a->rx, a->ry, a->x_axis_rotation, static_cast<double>(a->large_arc), static_cast<double>(a->sweep),
               s.end.x, s.end.y});
        else letter = "?";
        break;
      default:
        break;
    }
    json::JsonValue item = json::JsonValue::object();
    item.set("args", json::JsonValue(std::move(args)));
    item.set("command", json::JsonValue(letter));
    item.set("index", json::JsonValue(static_cast<std::uint64_t>(s.index)));
    items.push_back(std::move(item));
  }
  return json::JsonValue(std::move(items));
}

}  // namespace lirk
