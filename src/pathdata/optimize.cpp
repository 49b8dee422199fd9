// Optimisation profiles and the passes behind them.
#include "pathdata/optimize.h"

#include <array>
#include <cmath>

#include "pathdata/edit.h"
#include "pathdata/tokens.h"

namespace lirk {
namespace {

constexpr double kEps = 1e-9;

inline bool same_point(Point a, Point b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }

constexpr std::string_view kRemoveUseless = "removeUselessCommands";
constexpr std::string_view kRemoveOrphanDots = "removeOrphanDots";
constexpr std::string_view kUseShorthands = "useShorthands";
constexpr std::string_view kUseHV = "useHorizontalAndVerticalLines";
constexpr std::string_view kUseRelAbs = "useRelativeAbsolute";
constexpr std::string_view kUseReverse = "useReverse";
constexpr std::string_view kUseClosePath = "useClosePath";

struct Spelling {
  std::string_view text;
  std::string_view option;
};

constexpr std::array<Spelling, 17> kSpellings{{
    {kRemoveUseless, kRemoveUseless},
    {"remove-useless", kRemoveUseless},
    {"remove-useless-commands", kRemoveUseless},
    {kRemoveOrphanDots, kRemoveOrphanDots},
    {"remove-orphan-dots", kRemoveOrphanDots},
    {kUseShorthands, kUseShorthands},
    {"use-shorthands", kUseShorthands},
    {kUseHV, kUseHV},
    {"use-hv", kUseHV},
    {"use-horizontal-vertical", kUseHV},
    {"use-horizontal-and-vertical-lines", kUseHV},
    {kUseRelAbs, kUseRelAbs},
    {"use-relative-absolute", kUseRelAbs},
    {kUseReverse, kUseReverse},
    {"use-reverse", kUseReverse},
    {kUseClosePath, kUseClosePath},
    {"use-close-path", kUseClosePath},
}};

std::string_view option_named(std::string_view item) {
  for (const Spelling& s : kSpellings) {
    if (s.text == item) return s.option;
  }
  return {};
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
// is such a segment too. A subpath ends at an M and after a Z.
std::vector<Segment> removal_pass(const std::vector<Segment>& segs, bool orphan_dots) {
  std::vector<Segment> kept;
  kept.reserve(segs.size());
  bool drawn = false;            // the current subpath keeps a drawing segment
  const Segment* dot = nullptr;  // its first dropped one while none is kept
  auto end_subpath = [&] {
    if (!drawn && dot) kept.push_back(*dot);
    drawn = false;
    dot = nullptr;
  };
  for (const Segment& s : segs) {
    switch (s.command) {
      case 'L':
      case 'C':
      case 'Q':
        if (!draws_nothing(s)) {
          kept.push_back(s);
          drawn = true;
        } else if (!drawn && !dot) {
          dot = &s;
        }
        break;
      case 'M':
        end_subpath();
        if (orphan_dots && !kept.empty() && kept.back().command == 'M') kept.pop_back();
        kept.push_back(s);
        break;
      case 'Z':
        if (!kept.empty()) kept.push_back(s);
        drawn = true;
        end_subpath();
        break;
      default:
        kept.push_back(s);
        drawn = true;
    }
  }
  end_subpath();
  if (orphan_dots && !kept.empty() && kept.back().command == 'M') kept.pop_back();
  return kept;
}

std::vector<Segment> close_path_pass(const std::vector<Segment>& segs) {
  auto groups = subpath_groups(segs);
  std::vector<Segment> out;
  out.reserve(segs.size());
  for (auto& g : groups) {
    bool has_z = false;
    for (const Segment& s : g) has_z = has_z || s.command == 'Z';
    if (g.front().command == 'M' && !has_z && g.size() > 1 && g.back().command == 'L' &&
        same_point(g.back().end, g.front().end)) {
      Segment& last = g.back();
      last.command = 'Z';
      last.controls = NoControls{};
    }
    out.insert(out.end(), g.begin(), g.end());
  }
  recompute_starts_in_place(out);
  return out;
}

Result<std::vector<Segment>> reverse_pass(const std::vector<Segment>& segs) {
  const PathOptions compare{{std::string(kUseRelAbs), true}, {std::string(kUseHV), true},
                            {std::string(kUseShorthands), true}};
  auto groups = subpath_groups(segs);
  std::vector<Segment> out;
  out.reserve(segs.size());
  for (auto& g : groups) {
    auto reversed = reverse_group(g);
    if (!reversed) return std::unexpected(reversed.error());
    const std::string before = serialize_path(g, 4, true, false, compare);
    const std::string after = serialize_path(*reversed, 4, true, false, compare);
    const auto& chosen = after.size() < before.size() ? *reversed : g;
    out.insert(out.end(), chosen.begin(), chosen.end());
  }
  return out;
}

}  // namespace

Result<PathOptions> parse_optimize_options(std::string_view profile) {
  PathOptions options;
  auto set = [&options](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) options.insert_or_assign(std::string(n), true);
  };
  if (profile.empty() || profile == "safe" || profile == "size" || profile == "closed" || profile == "all") {
    set({kRemoveUseless, kUseShorthands, kUseHV, kUseRelAbs});
    if (profile == "size") set({kUseReverse});
    if (profile == "closed") set({kUseClosePath});
    if (profile == "all") set({kRemoveOrphanDots, kUseReverse, kUseClosePath});
    return options;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = profile.find(',', from);
    const std::string_view item =
        trim_unicode(profile.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!item.empty()) {
      const std::string_view option = option_named(item);
      if (option.empty()) return fail(cat("Unknown optimize option: ", item));
      set({option});
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return options;
}

Result<void> optimize_segments(PathDataCore& path, const PathOptions& options) {
  std::vector<Segment> segs = recompute_starts(path.segments);
  const bool orphan_dots = option_on(options, kRemoveOrphanDots);
  if (orphan_dots || option_on(options, kRemoveUseless)) {
    segs = removal_pass(segs, orphan_dots);
    recompute_starts_in_place(segs);
  }
  if (option_on(options, kUseClosePath)) segs = close_path_pass(segs);
  if (option_on(options, kUseReverse)) {
    auto r = reverse_pass(segs);
    if (!r) return std::unexpected(r.error());
    segs = std::move(*r);
  }
  recompute_starts_in_place(segs);
  renumber(segs);
  path.segments = std::move(segs);
  return {};
}

Result<void> optimize(PathDataCore& path, std::optional<std::string_view> profile) {
  auto options = parse_optimize_options(profile.value_or("safe"));
  if (!options) return std::unexpected(options.error());
  if (auto done = optimize_segments(path, *options); !done) return done;
  for (const auto& [name, on] : *options) path.options.insert_or_assign(name, on);
  return {};
}

}  // namespace lirk
