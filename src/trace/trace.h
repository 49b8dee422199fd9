// The native raster tracer: colour grouping, 4-connected components, boundary
// loops on the pixel lattice and the two outputs (an SVG document with one
// filled path per colour, and the components report).
//
// Pixels are addressed by their entry row * width + column; lattice points
// (pixel corners) by y * (width + 1) + x.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "base/error.h"
#include "trace/image.h"
#include "trace/options.h"

namespace lirk::trace {

using Color = std::array<std::uint8_t, 3>;

// "#rrggbb" in lowercase.
std::string color_text(const Color& c);

// Six hexadecimal digits after trimming white space and every leading "#".
// Fails with "Invalid palette color: {}" holding the entry as given.
Result<Color> parse_hex_color(std::string_view text);

// The colour groups of an image: every visible pixel carries the index of its
// group in `label`; invisible pixels carry kNoGroup. Groups may be empty (a
// palette entry that no pixel is nearest to).
struct PixelGroups {
  static constexpr std::uint32_t kNoGroup = 0xffffffffu;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<Color> colors;
  std::vector<std::uint64_t> counts;
  std::vector<std::uint32_t> label;  // width * height entries
};

// Decides which pixels are traced and with which colour. Fails with
// "No visible pixels found", "Invalid palette color: {}" or
// "--mode must be palette, alpha, or exact".
Result<PixelGroups> group_pixels(const ImageCore& image, const TraceOptionsCore& options);

// One 4-connected component of one group: its pixel entries in the order they
// were reached and its pixel box.
struct Component {
  std::uint32_t group = 0;
  std::vector<std::uint64_t> pixels;
  std::uint64_t min_row = 0, max_row = 0, min_col = 0, max_col = 0;
};

// Every component of every group; seeds are taken in scan order, so each
// component's first pixel is its topmost, leftmost one.
std::vector<Component> components(const PixelGroups& groups);

struct LatticePoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const LatticePoint&, const LatticePoint&) = default;
};
using Loop = std::vector<LatticePoint>;  // closed: the last point repeats the first

// Traces the boundary of one component into closed loops of its corners:
// outer boundaries clockwise on screen, holes counter-clockwise.
std::vector<Loop> trace_edges(const PixelGroups& groups, const Component& component);

// Path data of the loops: "M x y L x y ... Z" per loop, coordinates times
// `scale` at `decimals`; loops of three points or fewer are skipped.
std::string path_from_loops(const std::vector<Loop>& loops, std::uint64_t decimals, double scale);

// The SVG document with one filled path per colour.
Result<std::string> trace_image_core(const ImageCore& image, TraceOptionsCore options);

// Reports the components report holds at most ("Too many components for the
// components report"): each costs a few kilobytes until it is printed, and a
// small file can hold millions of components.
inline constexpr std::uint64_t kMaxComponentReports = std::uint64_t{1} << 21;

// The components report (printed compact by its callers).
Result<json::JsonValue> trace_components_value(const ImageCore& image, TraceOptionsCore options);

// The alternative trace sequence on a PNG file, after its options have been
// read and checked: decode, map the options, trace. A file that begins with
// the PNG signature but does not decode gives PNG_PLACEHOLDER_SVG.
Result<std::string> trace_png_alternative(const std::string& path, const ZorvaneOptionsCore& options);

}  // namespace lirk::trace
