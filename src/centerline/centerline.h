// Centerline reconstruction: filled outlines (path data) in, stroked
// centerlines out.
//
// The stages, in the order the pipeline runs them: the outline is read and
// flattened into polylines, filled on a pixel grid by the even-odd rule,
// thinned to a one-pixel skeleton, measured with a chamfer distance transform
// (for the stroke width), bridged across small gaps, traced into chains of
// pixels, simplified and written as path data.
//
// Pixel sets are byte grids of the raster frame (one byte per pixel, nonzero
// when the pixel is in the set); every walk over a set goes in row-major order
// (row first, then column, both ascending), so every result is repeatable.
// The grid size is checked against limits::kMaxRasterPixels before anything is
// allocated for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/limits.h"
#include "base/memory.h"
#include "json/json.h"
#include "pathdata/path.h"

namespace lirk::centerline {

// ---- Options and raster frame ----------------------------------------------

struct CenterlineOptionsCore {
  std::string emit = "path";
  std::string mode = "longest";
  double scale = 2.0;
  std::uint64_t max_size = 1600;
  std::uint64_t curve_samples = 24;
  double simplify = 6.0;
  double min_length = 20.0;
  std::string stroke_width = "auto";
  std::string linecap = "round";
  std::string linejoin = "round";
  std::uint64_t decimals = 3;
  bool polyline = false;
  std::string fill_rule = "evenodd";
  std::string svg_paths = "first";
  bool keep_failed = false;
  double bridge_gap = 0.0;
};

// Absent, empty or blank text: the defaults. Otherwise one JSON object (keys
// are field names) or array (fields in order). Fails with
// "Invalid centerline options JSON: {}".
Result<CenterlineOptionsCore> parse_center_options(std::optional<std::string_view> text);

struct RasterContext {
  double min_x = 0;
  double min_y = 0;
  double scale = 1;
  std::uint64_t pad = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  json::JsonValue serialize() const;
};

// The frame of a drawing with the given bounds: effective scale (capped so the
// longer side is at most max_size pixels, 0 meaning no cap), margin and size.
RasterContext raster_context_for_bounds(double min_x, double min_y, double max_x, double max_y, double scale,
                                        std::uint64_t max_size);

// A ceil or floor result as an unsigned count: negative or NaN gives 0, a
// value beyond the range the largest count.
std::uint64_t saturating_count(double v);

// ---- Outline -----------------------------------------------------------------

using lirk::Point;

using Subpath = std::vector<Point>;
using Outline = std::vector<Subpath>;

// Appends (x, y) unless it lies within 1e-9 of the list's last point.
void append_flat_point(std::vector<Point>& points, double x, double y);

// Reads path data into polylines in user units; curves are sampled (at most
// curve_samples points per segment, four times that for arcs, within 4..160
// and 4..240).
Result<Outline> flatten_outline(std::string_view path_data, std::uint64_t curve_samples);

// ---- Pixel sets ------------------------------------------------------------------

struct Pixel {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
  friend auto operator<=>(const Pixel&, const Pixel&) = default;
};

// A pixel set over a height x width grid.
struct PixelSet {
  std::uint64_t height = 0;
  std::uint64_t width = 0;
  std::vector<std::uint8_t> on;  // row-major, height * width bytes

  PixelSet() = default;
  PixelSet(std::uint64_t h, std::uint64_t w) : height(h), width(w), on(zeroed_vector<std::uint8_t>(h * w)) {}
  bool has(std::uint64_t row, std::uint64_t col) const { return row < height && col < width && on[row * width + col]; }
  bool has(Pixel p) const { return has(p.row, p.col); }
  void add(Pixel p) { on[p.row * width + p.col] = 1; }
  std::uint64_t index(Pixel p) const { return p.row * width + p.col; }
  Pixel pixel(std::uint64_t i) const { return {i / width, i % width}; }
  std::uint64_t count() const;
  std::vector<Pixel> pixels() const;  // row-major
};

// The eight neighbour offsets (row, column): N, NE, E, SE, S, SW, W, NW.
inline constexpr int NEIGHBOR_OFFSETS[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Fills the outline by the even-odd rule, pixel centers on scan lines. The
// frame must satisfy width * height <= limits::kMaxRasterPixels.
PixelSet rasterize_even_odd(const Outline& outline, const RasterContext& ctx);

// Zhang-Suen thinning; fails with "Skeletonization produced an empty centerline".
Result<PixelSet> zhang_suen_thin(const PixelSet& mask);

// Chamfer distances (1 and sqrt 2) of every pixel to the nearest pixel
// outside the set; a grid with 0 outside the set.
std::vector<double> chamfer_distance(const PixelSet& mask);

// "auto": twice the middle skeleton distance of the 15 %..85 % window, in user
// units; otherwise the text read as a positive number.
Result<double> estimate_stroke_width(std::string_view stroke_width, const PixelSet& skeleton,
                                     const std::vector<double>& distances, double scale);

// The neighbours of p within the set, in NEIGHBOR_OFFSETS order.
std::vector<Pixel> skeleton_neighbors(const PixelSet& set, Pixel p);
// The same in row-major order: NW, N, NE, W, E, SW, S, SE.
std::vector<Pixel> sorted_neighbors(const PixelSet& set, Pixel p);
// 8-connected components in order of discovery (row-major); each sorted.
std::vector<std::vector<Pixel>> connected_components_skeleton(const PixelSet& set);
// The pixels of a sorted component with fewer than two neighbours in it.
std::vector<Pixel> skeleton_component_endpoints(const std::vector<Pixel>& component, const PixelSet& set);

// Joins skeleton pieces whose ends lie at most gap pixels apart with
// Bresenham lines, at most limits::kMaxGapBridges bridges.
PixelSet bridge_skeleton_gaps(const PixelSet& skeleton, double gap);

using Chain = std::vector<Pixel>;
double chain_length(const Chain& chain);
Pixel cluster_representative(const std::vector<Pixel>& cluster);
// Chains of the skeleton, longest first; "longest" keeps one, anything else
// keeps every branch.
std::vector<Chain> trace_skeleton(const PixelSet& skeleton, std::string_view mode, double min_length);

// ---- Curve output -------------------------------------------------------------------

Point pixel_to_user(Pixel p, const RasterContext& ctx);
std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance);
// simplify_points spending one unit of `budget` per point distance; fails with
// the work-limit message when the budget runs out. Ramer-Douglas-Peucker is
// quadratic on chains whose farthest point keeps falling next to an end, so
// the pipeline bounds it instead of hanging on such a chain.
Result<std::vector<Point>> simplify_points_within(const std::vector<Point>& points, double tolerance,
                                                  std::uint64_t& budget);
std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals);
std::string serialize_catmull_rom(const std::vector<Point>& points, std::uint64_t decimals);
std::optional<std::string> chain_path_data(const Chain& chain, const RasterContext& ctx,
                                           const CenterlineOptionsCore& options);
Result<std::optional<std::string>> chain_path_data_within(const Chain& chain, const RasterContext& ctx,
                                                          const CenterlineOptionsCore& options, std::uint64_t& budget);
// ---- Pipeline and outputs -------------------------------------------------------------

struct CenterlineResult {
  std::string d;
  double stroke_width = 0;
  RasterContext ctx;
};

Result<CenterlineResult> centerline_path_data_core(std::string_view path_data, CenterlineOptionsCore options);

// The command line's output forms: "d" the path data, "path" one styled path
// element, anything else a small document around it.
std::string build_centerline_output(std::string_view d, std::string_view emit, const CenterlineOptionsCore& options,
                                    double stroke_width, const RasterContext& ctx);

// Every path element of the document as a stroked centerline in a new document.
Result<std::string> centerline_svg_text_core(std::string_view svg_text, CenterlineOptionsCore options);

}  // namespace lirk::centerline
