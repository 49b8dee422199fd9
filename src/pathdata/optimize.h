// Optimisation profiles: removal of useless commands and orphan moves,
// closing subpaths with Z, choosing the shorter direction of each subpath, and
// the output options that the printer applies.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "pathdata/path.h"

namespace lirk {

// The options of a profile ("", "safe", "size", "closed", "all") or of a
// comma-separated list of option names in either spelling.
Result<PathFlags> parse_optimize_flags(std::string_view profile);

// Optimizes the path with the profile ("safe" when absent) and merges the
// profile's options into the path's options. A failure changes nothing.
Result<void> optimize(PathDataCore& path, std::optional<std::string_view> profile);

// The same on a segment list alone, with the profile's options already
// read: for a caller that optimizes many paths alike.
Result<void> optimize_segments(std::vector<Segment>& segments, PathFlags flags);

}  // namespace lirk
