// The box that mergePaths reads from path data to tell whether two paths
// can overlap.
#pragma once

#include <optional>
#include <string_view>

#include "pathdata/path.h"

namespace lirk::svg {

// A box of points, empty until the first one is added.
struct PathBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;

  void add(double x, double y);
  void add(const PathBox& b);
  // Everything a segment draws: its end, its control points, and for an arc
  // the whole ellipse it lies on, after the radii are scaled up to reach both
  // ends as renderers do. (A segment's start is the end of the one before.)
  void add(const Segment& s);
  friend bool operator==(const PathBox&, const PathBox&) = default;
};

// The box of everything path data draws, read by the grammar renderers
// follow (PathGrammar::renderer); none when the data holds an error anywhere
// (renderers draw up to it, so text joined after it would be lost) or a
// point beyond the float range. Empty data gives an empty box.
std::optional<PathBox> path_box(std::string_view d);

}  // namespace lirk::svg
