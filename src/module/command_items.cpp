// The command items of a path.
#include "module/command_items.h"

#include <initializer_list>
#include <string_view>

namespace lirk::py {

// Each segment becomes one JSON object, for example an L to (3, 4) at index 2 gives {"args": [3,
// 4], "command": "L", "index": 2}.
json::JsonValue command_items(const std::vector<Segment>& segments) {
  json::Array items;
  items.reserve(segments.size());
  for (const Segment& s : segments) {
    json::Array args;
    // The letter is a one-character view of the segment's own command byte. It is replaced by "?"
    // when a C, Q or A lacks its control data.
    std::string_view letter(&s.command, 1);
    auto add = [&args](std::initializer_list<double> values) {
      for (double v : values) args.emplace_back(v);
    };
    switch (s.command) {
      case 'M':
      // M and L carry only the end point. Any other letter, such as Z, falls to the default and
      // keeps empty args.
      case 'L': add({s.end.x, s.end.y}); break;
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
      default: break;
    }
    json::JsonValue item = json::JsonValue::object();
    item.set("args", json::JsonValue(std::move(args)));
    item.set("command", json::JsonValue(letter));
    item.set("index", json::JsonValue(static_cast<std::uint64_t>(s.index)));
    items.push_back(std::move(item));
  }
  return json::JsonValue(std::move(items));
}

}  // namespace lirk::py
