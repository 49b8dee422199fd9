// The walks over segment lists beside reading and printing: starts
// recomputed from the ends, subpaths.
#include "pathdata/path.h"

namespace lirk {

namespace {
// Whether the walk below renumbers the segments on the way.
enum class Indices : std::uint8_t { kept, renumbered };

// The walk of recompute_starts_in_place, renumbering on the way when asked.
template <Indices indices>
void walk_starts(std::vector<Segment>& segments) {
  Point cur, sub;
  std::size_t index = 0;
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
    if constexpr (indices == Indices::renumbered) s.index = index++;
  }
}
}  // namespace

void recompute_starts_in_place(std::vector<Segment>& segments) { walk_starts<Indices::kept>(segments); }

void recompute_and_renumber(std::vector<Segment>& segments) { walk_starts<Indices::renumbered>(segments); }

std::vector<Segment> recompute_starts(const std::vector<Segment>& segments) {
  std::vector<Segment> out = segments;
  recompute_starts_in_place(out);
  return out;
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

}  // namespace lirk
