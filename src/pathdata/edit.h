// In-place edits of a path: the operation language, reversing, moving the
// origin of a closed subpath and conversion to cubic curves. Every edit is all
// or nothing: a failure leaves segments, options and the relative flag as
// they were; a success leaves starts recomputed and indexes renumbered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pathdata/path.h"

namespace lirk {

// Runs one operation text: scale:sx,sy, translate:tx,ty, rotate:cx,cy,deg,
// matrix:a,b,c,d,e,f or matrix(a b c d e f), origin:N[:subpath], reverse[:N],
// relative, absolute, optimize[:profile], cubic / cubics / toCubics / to-cubics.
Result<void> apply_operation(PathDataCore& path, std::string_view operation);

// Reverses every subpath, or only the one holding the segment `index`.
Result<void> reverse(PathDataCore& path, std::optional<std::uint64_t> index);

// One subpath drawn the other way round (unchanged when it does not begin with
// M or draws nothing).
Result<std::vector<Segment>> reverse_group(const std::vector<Segment>& group);

// Without `subpath`: starts the closed subpath holding segment `index` at that
// segment's start. With it: rotates the order of the subpaths so that subpath
// `index` comes first.
Result<void> change_origin(PathDataCore& path, std::uint64_t index, bool subpath);

// Turns every L, Q and A into cubic curves (and closes subpaths with a curve
// before their Z); clears the relative flag.
Result<void> to_cubics(PathDataCore& path);

// A text between double quotes with backslash escapes, as messages quote it.
std::string quoted(std::string_view text);

}  // namespace lirk
