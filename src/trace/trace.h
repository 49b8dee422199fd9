// The native raster tracer: colour grouping, 4-connected components, boundary
// loops on the pixel lattice and the two outputs (an SVG document with one
// filled path per colour, and the components report).
//
// Pixels are addressed by their entry row * width + column; lattice points
// (pixel corners) by y * (width + 1) + x. Components are taken from their
// seeds in scan order; the loops of each are what a breadth-first walk from
// its seed gives when it collects edges in the order it reaches pixels.
// Nothing is kept per component beyond the loop being walked (the components
// report keeps the seed and box of each one it lists).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "json/json.h"
#include "trace/image.h"
#include "trace/options.h"

namespace lirk::trace {

using Color = std::array<std::uint8_t, 3>;

// "#rrggbb" in lowercase.
std::string color_text(const Color& c);

// Six hexadecimal digits after trimming white space and every leading "#".
// Fails with "Invalid palette color: {}" holding the entry as given.
Result<Color> parse_hex_color(std::string_view text);

// Labels of one width: a group index, with kNoGroup (all bits set) for an
// invisible pixel. The two top bits are free for the tracer's visit marks,
// so a group index stays below kMarks - 1.
template <class T>
struct LabelBits {
  static constexpr T kNoGroup = static_cast<T>(~T{0});
  static constexpr T kSeen = static_cast<T>(T{1} << (8 * sizeof(T) - 1));
  static constexpr T kWalked = static_cast<T>(T{1} << (8 * sizeof(T) - 2));
  static constexpr T kMarks = static_cast<T>(kSeen | kWalked);
  static constexpr std::uint64_t kMaxGroups = kWalked - 1;
};

// The colour groups of an image: every pixel carries the index of its group
// (kNoGroup when invisible) in labels of the narrowest width that holds the
// group count, one byte for at most 63 groups. Groups may be empty (a
// palette entry that no pixel is nearest to).
struct PixelGroups {
  template <class T>
  using Labels = std::vector<T, UninitAllocator<T>>;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<Color> colors;
  std::vector<std::uint64_t> counts;
  std::variant<Labels<std::uint8_t>, Labels<std::uint16_t>, Labels<std::uint32_t>> labels;
};

// Decides which pixels are traced and with which colour. Fails with
// "No visible pixels found", "Invalid palette color: {}" or
// "--mode must be palette, alpha, or exact".
Result<PixelGroups> group_pixels(const ImageCore& image, const TraceOptionsCore& options);

struct LatticePoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const LatticePoint&, const LatticePoint&) = default;
};
using Loop = std::vector<LatticePoint>;  // closed: the last point repeats the first

// Path data of the loops: "M x y L x y ... Z" per loop, coordinates times
// `scale` at `decimals`; loops of three points or fewer are skipped.
std::string path_from_loops(const std::vector<Loop>& loops, std::uint64_t decimals, double scale);

// The SVG document with one filled path per colour; at most
// limits::kMaxTracedComponents components.
Result<std::string> trace_image_core(const ImageCore& image, TraceOptionsCore options);

// The components report (printed compact by its callers); at most
// limits::kMaxComponentReports components.
Result<json::JsonValue> trace_components_value(const ImageCore& image, TraceOptionsCore options);

// The alternative trace sequence on a PNG file, after its options have been
// read and checked: decode, map the options, trace. A file that begins with
// the PNG signature but does not decode gives PNG_PLACEHOLDER_SVG.
Result<std::string> trace_png_alternative(const std::string& path, const ZorvaneOptionsCore& options);

}  // namespace lirk::trace
