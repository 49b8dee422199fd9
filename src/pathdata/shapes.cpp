// Shape parameters to path data.
#include "pathdata/shapes.h"

#include <cmath>

#include "base/number.h"
#include "pathdata/path.h"

namespace lirk {
namespace {

// Scales each radius into the offset of the cubic control points from a corner's or quadrant's end
// points along its tangent, so that one cubic draws each quarter of the ellipse.
constexpr double kKappa = 0.5522847498307936;

// An infinite input is refused like a NaN one: it is written as NaN, which
// the path reader refuses.
inline double finite_or_nan(double v) { return std::isinf(v) ? std::nan("") : v; }

// Writes numbers and command letters into a path text.
class PathText {
 public:
  // Resetting first_ means the first number after a letter gets no leading space, so the text
  // reads "M1 2 L3 4".
  PathText& cmd(char letter) {
    if (!text_.empty()) text_.push_back(' ');
    text_.push_back(letter);
    first_ = true;
    return *this;
  }
  PathText& pt(double x, double y) {
    num(x);
    num(y);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  // Numbers after the first one following a command are separated by a single space.
  void num(double v) {
    if (!first_) text_.push_back(' ');
    first_ = false;
    append_shortest_number(text_, v);
  }
  std::string text_;
  bool first_ = true;
};

// Reads the written text back and prints it.
Result<std::string> reprint(const std::string& text, std::uint64_t decimals, bool minify) {
  // The text is parsed and printed again so that every builder's output follows the caller's
  // decimals and minify. Output is always absolute, with the options the parser found.
  auto core = PathDataCore::parse(text);
  if (!core) return std::unexpected(core.error());
  return serialize_path(core->segments, decimals, minify, kAbsolute, core->options);
}

template <class T>
ValueResult<T> as_value_error(Result<T>&& r) {
  // Only the message is kept. Any other part of the error is dropped when it becomes a value
  // error.
  if (!r) return std::unexpected(ValueErrorCore{std::move(r.error().message)});
  return std::move(*r);
}

}  // namespace

Result<std::string> rect_to_path_core(double x, double y, double width, double height, double rx,
                                      std::optional<double> ry, std::uint64_t decimals, bool minify) {
  // This check runs before the finiteness mapping, so an infinite width is not refused here. It
  // becomes NaN below.
  if (width < 0 || height < 0) return fail("rect width and height must be non-negative");
  // A zero side gives the empty text at once, without a reprint, whatever the other arguments are.
  if (width == 0 || height == 0) return std::string();
  x = finite_or_nan(x);
  y = finite_or_nan(y);
  width = finite_or_nan(width);
  height = finite_or_nan(height);
  double rxp = finite_or_nan(rx);
  // Negative and zero radii become 0, and radii past half the side are clamped. With width 10 and
  // rx 8, rxp is 5.
  if (rxp <= 0) rxp = 0;
  if (rxp > width / 2) rxp = width / 2;
  // A missing ry takes the already clamped rx and is then clamped to half the height. With width
  // 10, height 4 and rx 8, rxp is 5 and ryp is 2.
  double ryp = ry ? finite_or_nan(*ry) : rxp;
  if (ryp <= 0) ryp = 0;
  if (ryp > height / 2) ryp = height / 2;
  const double x2 = width + x, y2 = height + y;
  PathText t;
  // Only when both radii are zero is the plain four-corner outline used. If one radius is zero,
  // the rounded form runs with zero-length offsets on that axis.
  if (rxp == 0 && ryp == 0) {
    t.cmd('M').pt(x, y).cmd('L').pt(x2, y).cmd('L').pt(x2, y2).cmd('L').pt(x, y2).cmd('Z');
  } else {
    const double kx = rxp * kKappa, ky = ryp * kKappa;
    // The outline starts on the top edge just past the top-left corner. It runs right along the
    // top, down the right side, left along the bottom and up the left side, with one cubic per
    // corner.
    t.cmd('M').pt(x + rxp, y);
    t.cmd('L').pt(x2 - rxp, y);
    t.cmd('C').pt(x2 - rxp + kx, y).pt(x2, y + ryp - ky).pt(x2, y + ryp);
    t.cmd('L').pt(x2, y2 - ryp);
    t.cmd('C').pt(x2, y2 - ryp + ky).pt(x2 - rxp + kx, y2).pt(x2 - rxp, y2);
    t.cmd('L').pt(x + rxp, y2);
    t.cmd('C').pt(x + rxp - kx, y2).pt(x, y2 - ryp + ky).pt(x, y2 - ryp);
    t.cmd('L').pt(x, y + ryp);
    t.cmd('C').pt(x, y + ryp - ky).pt(x + rxp - kx, y).pt(x + rxp, y);
    t.cmd('Z');
  }
  return reprint(t.text(), decimals, minify);
}

Result<std::string> ellipse_to_path_core(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                                         bool minify) {
  if (rx < 0 || ry < 0) return fail("ellipse radii must be non-negative");
  if (rx == 0 || ry == 0) return std::string();
  cx = finite_or_nan(cx);
  cy = finite_or_nan(cy);
  rx = finite_or_nan(rx);
  ry = finite_or_nan(ry);
  const double kx = rx * kKappa, ky = ry * kKappa;
  PathText t;
  // The outline starts at the top point, then passes through the right, bottom and left points,
  // with one quarter cubic each, and returns to the top.
  t.cmd('M').pt(cx, cy - ry);
  t.cmd('C').pt(cx + kx, cy - ry).pt(cx + rx, cy - ky).pt(cx + rx, cy);
  t.cmd('C').pt(cx + rx, cy + ky).pt(cx + kx, cy + ry).pt(cx, cy + ry);
  t.cmd('C').pt(cx - kx, cy + ry).pt(cx - rx, cy + ky).pt(cx - rx, cy);
  t.cmd('C').pt(cx - rx, cy - ky).pt(cx - kx, cy - ry).pt(cx, cy - ry);
  t.cmd('Z');
  return reprint(t.text(), decimals, minify);
}

ValueResult<std::string> rect_to_path(double x, double y, double width, double height, double rx,
                                      std::optional<double> ry, std::uint64_t decimals, bool minify) {
  return as_value_error(rect_to_path_core(x, y, width, height, rx, ry, decimals, minify));
}

ValueResult<std::string> circle_to_path(double cx, double cy, double r, std::uint64_t decimals, bool minify) {
  // The circle check runs first so that a negative radius reports the circle message, not the
  // ellipse one.
  if (r < 0) return std::unexpected(ValueErrorCore{"circle radius must be non-negative"});
  return as_value_error(ellipse_to_path_core(cx, cy, r, r, decimals, minify));
}

ValueResult<std::string> ellipse_to_path(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                                         bool minify) {
  return as_value_error(ellipse_to_path_core(cx, cy, rx, ry, decimals, minify));
}

ValueResult<std::string> line_to_path(double x1, double y1, double x2, double y2, std::uint64_t decimals, bool minify) {
  PathText t;
  // No special case exists for a zero-length line. The text is always one M and one L.
  t.cmd('M').pt(finite_or_nan(x1), finite_or_nan(y1)).cmd('L').pt(finite_or_nan(x2), finite_or_nan(y2));
  return as_value_error(reprint(t.text(), decimals, minify));
}

ValueResult<std::string> polyline_to_path(std::span<const Point> points, std::uint64_t decimals, bool minify) {
  // A single point gives just "Mx y", and reprint decides what that prints as.
  if (points.empty()) return std::string();
  // "Mx yLx y...": the numbers in their shortest form, read back by reprint.
  std::string text = "M";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Commands are written with no space around them, as in "M1 2L3 4", which the path reader
    // accepts.
    if (i > 0) text.push_back('L');
    append_shortest_number(text, finite_or_nan(points[i].x));
    text.push_back(' ');
    append_shortest_number(text, finite_or_nan(points[i].y));
  }
  return as_value_error(reprint(text, decimals, minify));
}

}  // namespace lirk
