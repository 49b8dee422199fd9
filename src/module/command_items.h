// The command items of a path: its segments as JSON data for programs, one
// object per segment, for parse_path_json and PathData.command_items_json.
#pragma once

#include <vector>

#include "json/json.h"
#include "pathdata/path.h"

namespace lirk::py {

// One command item per segment, in list order: {"args": [...], "command":
// "M", "index": 0}. The args are the segment's numbers, absolute and
// unrounded; a C, Q or A whose control data does not fit has the command "?"
// and no args.
json::JsonValue command_items(const std::vector<Segment>& segments);

}  // namespace lirk::py
