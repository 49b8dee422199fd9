// The path model's own helpers beside reading and printing: the option
// flags, the walks over segment lists and the command items.
#include <initializer_list>

#include "pathdata/path.h"

namespace lirk {

bool option_on(const PathOptions& options, std::string_view name) {
  auto it = options.find(name);
  return it != options.end() && it->second;
}

bool set_path_flag(PathFlags& f, std::string_view name) {
  if (name == kRemoveUselessOption) f.remove_useless = true;
  else if (name == kRemoveOrphanDotsOption) f.remove_orphan_dots = true;
  else if (name == kUseShorthandsOption) f.shorthands = true;
  else if (name == kUseHVOption) f.lines = true;
  else if (name == kUseRelAbsOption) f.shortest = true;
  else if (name == kUseReverseOption) f.reverse = true;
  else if (name == kUseClosePathOption) f.close_path = true;
  else return false;
  return true;
}

PathFlags path_flags(const PathOptions& options) {
  PathFlags f;
  for (const auto& [name, on] : options) {
    if (on) set_path_flag(f, name);
  }
  return f;
}

namespace {
// The walk of recompute_starts_in_place, renumbering on the way when asked.
template <bool Renumber>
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
    if constexpr (Renumber) s.index = index++;
  }
}
}  // namespace

void recompute_starts_in_place(std::vector<Segment>& segments) { walk_starts<false>(segments); }

void recompute_and_renumber(std::vector<Segment>& segments) { walk_starts<true>(segments); }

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
