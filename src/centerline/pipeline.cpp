// The centerline pipeline, its output forms and the walk over the paths of a
// document.
#include <algorithm>
#include <cmath>

#include "base/number.h"
#include "base/xml_text.h"
#include "centerline/centerline.h"
#include "svg/css/declarations.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"
#include "svg/xml/names.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

namespace lirk::centerline {

namespace {

// The option texts that the written markup carries as they are.
Result<void> check_markup_options(const CenterlineOptionsCore& options) {
  // Both texts are later written into style markup unescaped by this code, so each must pass the
  // XML text check. The first failure is returned.
  if (auto ok = check_xml_text(options.linecap, "--linecap"); !ok) return ok;
  return check_xml_text(options.linejoin, "--linejoin");
}

// An outline read and placed on its raster frame, before any grid exists.
struct FramedOutline {
  // Emptied by the pipeline once rasterization has read it.
  Outline outline;
  RasterContext ctx;
};

// Every check a path passes before its grid is allocated: the options, the
// outline, the frame and the single-grid limit.
Result<FramedOutline> frame_outline(std::string_view path_data, const CenterlineOptionsCore& options) {
  // The options are checked before the path is read, so bad options are reported even when the
  // path data is also bad.
  if (auto ok = check_markup_options(options); !ok) return std::unexpected(ok.error());
  if (options.mode != "longest" && options.mode != "all") return fail("--mode must be longest or all");
  if (options.fill_rule != "evenodd") return fail("Only evenodd fill rule is supported");
  auto outline = flatten_outline(path_data, options.curve_samples);
  if (!outline) return std::unexpected(outline.error());
  // fmin and fmax return the other argument when one is NaN, so the first point sets every bound
  // without a sentinel value.
  double min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (const Subpath& sub : *outline) {
    for (const Point& p : sub) {
      min_x = std::fmin(min_x, p.x);
      min_y = std::fmin(min_y, p.y);
      max_x = std::fmax(max_x, p.x);
      max_y = std::fmax(max_y, p.y);
    }
  }
  // This runs after flattening, so path errors come first. The test also rejects a NaN scale.
  if (!(options.scale > 0)) return fail("--scale must be greater than zero");
  const RasterContext ctx = raster_context_for_bounds(min_x, min_y, max_x, max_y, options.scale, options.max_size);
  // The per-side tests short-circuit, so the product is formed only from sides that are each
  // within the limit. Zero-sized grids are rejected as well.
  if (ctx.width == 0 || ctx.height == 0 || ctx.width > limits::kMaxRasterPixels ||
      ctx.height > limits::kMaxRasterPixels || ctx.width * ctx.height > limits::kMaxRasterPixels) {
    return fail(cat("Raster grid of ", std::to_string(ctx.width), " x ", std::to_string(ctx.height),
                    " pixels exceeds the limit of ", std::to_string(limits::kMaxRasterPixels), " pixels"));
  }
  return FramedOutline{std::move(*outline), ctx};
}

}  // namespace

// The stages run in order: rasterize, thin, estimate the width from the chamfer distances,
// optionally bridge gaps, trace, then simplify every chain under one shared budget. Errors from
// any stage are returned as they are.
Result<CenterlineResult> centerline_path_data_core(std::string_view path_data, CenterlineOptionsCore options) {
  auto framed = frame_outline(path_data, options);
  if (!framed) return std::unexpected(framed.error());
  Outline* outline = &framed->outline;
  const RasterContext ctx = framed->ctx;
  const PixelSet mask = rasterize_even_odd(*outline, ctx);
  // Nothing after rasterization reads the outline.
  outline->clear();
  if (std::find(mask.on.begin(), mask.on.end(), std::uint8_t(1)) == mask.on.end()) {
    return fail("Rasterization produced an empty mask");
  }
  auto skeleton = zhang_suen_thin(mask);
  if (!skeleton) return std::unexpected(skeleton.error());
  double width;
  {
    const std::vector<double> distances = chamfer_distance(mask);
    auto w = estimate_stroke_width(options.stroke_width, *skeleton, distances, ctx.scale);
    if (!w) return std::unexpected(w.error());
    width = *w;
  }
  // Without a gap the bridging would return a copy of the skeleton as it is.
  const double gap = std::fmax(options.bridge_gap, 0.0) * ctx.scale;
  // An empty set stands unused when the gap is zero. The ternary below then traces the thinned
  // skeleton directly.
  const PixelSet bridged = gap > 0 ? bridge_skeleton_gaps(*skeleton, gap) : PixelSet();
  const auto chains = trace_skeleton(gap > 0 ? bridged : *skeleton, options.mode,
                                     std::fmax(options.min_length * ctx.scale, 0.0));
  std::uint64_t total = 0;
  for (const Chain& chain : chains) total += chain.size();
  // The budget depends on the total pixel count of all chains, and every chain draws on it, so the
  // whole path's simplification is bounded together.
  std::uint64_t budget = limits::simplify_budget(total);
  std::string d;
  for (const Chain& chain : chains) {
    auto made = chain_path_data_within(chain, ctx, options, budget);
    if (!made) return std::unexpected(made.error());
    const std::optional<std::string>& text = *made;
    // A chain left with fewer than two points has no path text and is skipped.
    if (!text) continue;
    if (!d.empty()) d += ' ';
    d += *text;
  }
  if (d.empty()) return fail("No centerline paths survived simplification");
  return CenterlineResult{std::move(d), width, ctx};
}

// emit "d" returns the bare data, "path" returns the path element, and any other value wraps the
// element in an svg root. The viewBox size removes both pads and undoes the scale. With width 234,
// pad 16 and scale 2, the size is (234 - 32) / 2 = 101, so the view is a little wider than the
// 100-unit bounds because of the 2-pixel margin and rounding.
std::string build_centerline_output(std::string_view d, std::string_view emit, const CenterlineOptionsCore& options,
                                    double stroke_width, const RasterContext& ctx) {
  if (emit == "d") return std::string(d);
  const std::string style = cat("fill: none; stroke-linecap: ", options.linecap,
                                "; stroke-width: ", fmt_number(stroke_width, options.decimals, kKeepLeadingZero),
                                "px; stroke-linejoin: ", options.linejoin, ";");
  const std::string path = cat("<path style=\"", escape_attr(style), "\" d=\"", escape_attr(d), "\"/>");
  if (emit == "path") return path;
  const double pad2 = 2 * static_cast<double>(ctx.pad);
  const std::string view_box = cat(
      fmt_number(ctx.min_x, options.decimals, kKeepLeadingZero), " ",
      fmt_number(ctx.min_y, options.decimals, kKeepLeadingZero), " ",
      fmt_number((static_cast<double>(ctx.width) - pad2) / ctx.scale, options.decimals, kKeepLeadingZero), " ",
      fmt_number((static_cast<double>(ctx.height) - pad2) / ctx.scale, options.decimals, kKeepLeadingZero));
  return cat("<svg xmlns=\"", kSvgNamespace, "\" viewBox=\"", escape_attr(view_box), "\">", path, "</svg>");
}

namespace {

// The colour and opacity properties each element hands down, in the order
// they are looked at.
constexpr svg::AttributeId kHandedDown[5] = {svg::AttributeId::kFill, svg::AttributeId::kStroke,
                                             svg::AttributeId::kOpacity, svg::AttributeId::kFillOpacity,
                                             svg::AttributeId::kStrokeOpacity};

// The inherited colour and opacity properties of one element.
struct Props {
  // Indexed like kHandedDown: 0 fill, 1 stroke, 2 opacity, 3 fill-opacity, 4 stroke-opacity.
  std::optional<std::string> v[5];
};

}  // namespace

Result<std::string> centerline_svg_text_core(std::string_view svg_text, CenterlineOptionsCore options) {
  if (auto ok = check_markup_options(options); !ok) return std::unexpected(ok.error());
  auto root = svg::parse_svg_element(svg_text);
  if (!root) return fail(cat("Could not parse SVG input: ", root.error().message));
  // The path elements with their inherited properties, in document order.
  std::vector<std::pair<std::string_view, Props>> jobs;
  // Pre-order walk with an explicit stack; each entry carries the properties
  // its element inherits.
  std::vector<std::pair<const svg::XmlElement*, Props>> stack;
  stack.emplace_back(&*root, Props{});
  while (!stack.empty()) {
    // Each entry owns its copy of the inherited properties. This element's own values are applied
    // to that copy, and the result is then copied to each child.
    auto [e, props] = std::move(stack.back());
    stack.pop_back();
    const svg::StyleMap style = svg::parse_style(svg::attr_value(*e, "style"));
    for (std::size_t k = 0; k < 5; ++k) {
      const std::string name(svg::attribute_name(kHandedDown[k]));
      // A style declaration wins over the presentation attribute of the same name. When neither is
      // set, the inherited value stays.
      if (auto it = style.find(name); it != style.end()) {
        props.v[k] = it->second;
      } else if (auto a = svg::attr_value(*e, name)) {
        props.v[k] = std::string(*a);
      }
    }
    const auto d = svg::attr_value(*e, "d");
    // Children are pushed in reverse, so the first child is popped first and jobs come out in
    // document order.
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (const svg::XmlElement* c = it->element()) stack.emplace_back(c, props);
    }
    // `props` is moved only after the children have taken their copies. Only path elements that
    // have a d attribute become jobs.
    if (e->is(svg::ElementKind::kPath) && d) jobs.emplace_back(*d, std::move(props));
  }
  // Each grid is bounded by limits::kMaxRasterPixels, but a document can hold any
  // number of paths: their grids together stay within a budget that grows
  // with the document's text, checked before any grid is made. A path that
  // fails before its grid exists costs nothing.
  const std::uint64_t budget = limits::document_raster_budget(svg_text.size());
  std::uint64_t total = 0;
  // Each path is framed once here only to size its grid. The full pipeline below frames it again.
  for (const auto& job : jobs) {
    auto framed = frame_outline(job.first, options);
    if (!framed) continue;
    total += framed->ctx.width * framed->ctx.height;
  }
  if (total > budget) {
    return fail(cat("Raster grids of ", std::to_string(total), " pixels in all exceed the limit of ",
                    std::to_string(budget), " pixels per document"));
  }
  std::vector<std::string> paths;
  for (const auto& [d, props] : jobs) {
    auto result = centerline_path_data_core(d, options);
    if (!result) {
      // With keep_failed set, a failing path is written back with its original data and fill, and
      // the fill defaults to black.
      if (!options.keep_failed) return std::unexpected(result.error());
      paths.push_back(cat("<path d=\"", escape_attr(d), "\" fill=\"",
                          escape_attr(props.v[0] ? *props.v[0] : std::string("black")), "\"/>"));
    } else {
      std::string color = "currentColor";
      // The stroke colour is taken from stroke, then fill, skipping "none". When both are missing
      // or "none", it falls back to currentColor.
      if (props.v[1] && *props.v[1] != "none") {
        color = *props.v[1];
      } else if (props.v[0] && *props.v[0] != "none") {
        color = *props.v[0];
      }
      // The first one set among stroke-opacity, fill-opacity and opacity is used.
      const std::optional<std::string>& opacity = props.v[4] ? props.v[4] : props.v[3] ? props.v[3] : props.v[2];
      std::string text = cat("fill: none; stroke: ", color, "; stroke-linecap: ", options.linecap,
                             "; stroke-width: ", fmt_number(result->stroke_width, options.decimals, kKeepLeadingZero),
                             "px; stroke-linejoin: ", options.linejoin, ";");
      if (opacity) text += cat(" stroke-opacity: ", *opacity, ";");
      paths.push_back(cat("<path style=\"", escape_attr(text), "\" d=\"", escape_attr(result->d), "\"/>"));
    }
  }
  // Each job either returns an error or adds a path, so an empty list means the document had no
  // usable path element.
  if (paths.empty()) return fail("No path elements found in SVG input");
  std::string out = cat("<svg xmlns=\"", kSvgNamespace, "\"");
  // The root's viewBox, width and height are copied when present.
  for (std::string_view name : {"viewBox", "width", "height"}) {
    if (auto v = svg::attr_value(*root, name)) out += cat(" ", name, "=\"", escape_attr(*v), "\"");
  }
  out += ">";
  for (const std::string& p : paths) out += cat("\n  ", p);
  out += "\n</svg>";
  return out;
}

}  // namespace lirk::centerline
