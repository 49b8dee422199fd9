// Optimisation profiles and the passes behind them.
#include "pathdata/optimize.h"

#include <array>
#include <cmath>

#include "base/unicode.h"
#include "pathdata/edit.h"

namespace lirk {
namespace {

constexpr double kEps = 1e-9;

inline bool same_point(Point a, Point b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }

// Every spelling of each option and the flag it sets.
struct Spelling {
  std::string_view text;
  bool PathFlags::* flag;
};

constexpr std::array<Spelling, 17> kSpellings{{
    {"removeUselessCommands", &PathFlags::remove_useless},
    {"remove-useless", &PathFlags::remove_useless},
    {"remove-useless-commands", &PathFlags::remove_useless},
    {"removeOrphanDots", &PathFlags::remove_orphan_dots},
    {"remove-orphan-dots", &PathFlags::remove_orphan_dots},
    {"useShorthands", &PathFlags::shorthands},
    {"use-shorthands", &PathFlags::shorthands},
    {"useHorizontalAndVerticalLines", &PathFlags::lines},
    {"use-hv", &PathFlags::lines},
    {"use-horizontal-vertical", &PathFlags::lines},
    {"use-horizontal-and-vertical-lines", &PathFlags::lines},
    {"useRelativeAbsolute", &PathFlags::shortest},
    {"use-relative-absolute", &PathFlags::shortest},
    {"useReverse", &PathFlags::reverse},
    {"use-reverse", &PathFlags::reverse},
    {"useClosePath", &PathFlags::close_path},
    {"use-close-path", &PathFlags::close_path},
}};

// The flag of an option spelling, or none.
bool PathFlags::* flag_named(std::string_view item) {
  for (const Spelling& s : kSpellings) {
    if (s.text == item) return s.flag;
  }
  return nullptr;
}

// A segment that draws nothing: a line whose ends agree, or a curve whose
// ends and controls all agree (a closed loop curve draws something and stays).
bool draws_nothing(const Segment& s) {
  if (!same_point(s.start, s.end)) return false;
  if (s.command == 'L') return true;
  if (const CubicControls* c = s.cubic(); c && s.command == 'C')
    return same_point(c->c1, s.start) && same_point(c->c2, s.end);
  if (const QuadControls* q = s.quad(); q && s.command == 'Q') return same_point(q->c, s.start);
  return false;
}

// Drops the segments that draw nothing, except that a subpath all of whose
// drawing segments would go keeps the first of them: with round or square
// caps its zero length still shows as a dot. A Z after nothing but the move
// is such a segment too. A subpath ends at an M and after a Z. Works in
// place: the kept segments move to the front, never past one still to read.
void removal_pass(std::vector<Segment>& segs, bool orphan_dots) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t kept = 0;       // segs[0, kept) are kept
  bool drawn = false;         // the current subpath keeps a drawing segment
  std::size_t dot = kNone;    // its first dropped one while none is kept
  auto keep = [&](std::size_t i) {
    if (i != kept) segs[kept] = segs[i];
    ++kept;
  };
  // A dropped dot lies at or after `kept` until the subpath keeps a drawing
  // segment, and it is only read while none is kept.
  auto end_subpath = [&] {
    if (!drawn && dot != kNone) keep(dot);
    drawn = false;
    dot = kNone;
  };
  auto drop_orphan_move = [&] {
    if (orphan_dots && kept > 0 && segs[kept - 1].command == 'M') --kept;
  };
  for (std::size_t i = 0; i < segs.size(); ++i) {
    switch (segs[i].command) {
      case 'L':
      case 'C':
      case 'Q':
        if (!draws_nothing(segs[i])) {
          keep(i);
          drawn = true;
        } else if (!drawn && dot == kNone) {
          dot = i;
        }
        break;
      case 'M':
        end_subpath();
        drop_orphan_move();
        keep(i);
        break;
      case 'Z':
        if (kept > 0) keep(i);
        drawn = true;
        end_subpath();
        break;
      default: keep(i); drawn = true;
    }
  }
  end_subpath();
  drop_orphan_move();
  segs.resize(kept);
}

// Turns the closing L of every subpath without a Z that ends where its M
// starts it into a Z; subpaths as subpath_groups splits them. Reads commands
// and ends only, and leaves the starts (and the new Z's end) to be
// recomputed.
void close_path_pass(std::vector<Segment>& segs) {
  for (std::size_t b = 0; b < segs.size();) {
    std::size_t e = b + 1;
    bool has_z = segs[b].command == 'Z';
    for (; e < segs.size() && segs[e].command != 'M'; ++e) has_z = has_z || segs[e].command == 'Z';
    const Segment& first = segs[b];
    Segment& last = segs[e - 1];
    if (first.command == 'M' && !has_z && e - b > 1 && last.command == 'L' && same_point(last.end, first.end)) {
      last.command = 'Z';
      last.controls = NoControls{};
    }
    b = e;
  }
}

Result<std::vector<Segment>> reverse_pass(const std::vector<Segment>& segs) {
  PathFlags compare;
  compare.shortest = compare.lines = compare.shorthands = true;
  auto groups = subpath_groups(segs);
  std::vector<Segment> out;
  out.reserve(segs.size());
  for (auto& g : groups) {
    auto reversed = reverse_group(g);
    if (!reversed) return std::unexpected(reversed.error());
    const std::string before = serialize_path(g, 4, kMinified, kAbsolute, compare);
    const std::string after = serialize_path(*reversed, 4, kMinified, kAbsolute, compare);
    const auto& chosen = after.size() < before.size() ? *reversed : g;
    out.insert(out.end(), chosen.begin(), chosen.end());
  }
  return out;
}

}  // namespace

Result<PathFlags> parse_optimize_flags(std::string_view profile) {
  PathFlags f;
  if (profile.empty() || profile == "safe" || profile == "size" || profile == "closed" || profile == "all") {
    f.remove_useless = f.shorthands = f.lines = f.shortest = true;
    if (profile == "size") f.reverse = true;
    if (profile == "closed") f.close_path = true;
    if (profile == "all") f.remove_orphan_dots = f.reverse = f.close_path = true;
    return f;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = profile.find(',', from);
    const std::string_view item = trim_unicode(
        profile.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!item.empty()) {
      bool PathFlags::* const flag = flag_named(item);
      if (!flag) return fail(cat("Unknown optimize option: ", item));
      f.*flag = true;
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return f;
}

Result<void> optimize_segments(std::vector<Segment>& segments, PathFlags flags) {
  // Only useReverse can fail; without it the list itself is worked on in
  // place, with it a copy, so that a failure changes nothing.
  std::vector<Segment> copy;
  if (flags.reverse) copy = segments;
  std::vector<Segment>& segs = flags.reverse ? copy : segments;
  // Only the removal reads starts before the end: the closing and the
  // reversal read commands and ends (reverse_group recomputes its own).
  if (flags.remove_orphan_dots || flags.remove_useless) {
    recompute_starts_in_place(segs);
    removal_pass(segs, flags.remove_orphan_dots);
  }
  if (flags.close_path) close_path_pass(segs);
  if (flags.reverse) {
    auto r = reverse_pass(segs);
    if (!r) return std::unexpected(r.error());
    segs = std::move(*r);
  }
  recompute_and_renumber(segs);
  if (flags.reverse) segments = std::move(segs);
  return {};
}

Result<void> optimize(PathDataCore& path, std::optional<std::string_view> profile) {
  const Result<PathFlags> flags = parse_optimize_flags(profile.value_or("safe"));
  if (!flags) return std::unexpected(flags.error());
  if (auto done = optimize_segments(path.segments, *flags); !done) return done;
  path.options.merge(*flags);
  return {};
}

}  // namespace lirk
