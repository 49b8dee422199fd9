// The two trace outputs: the SVG document with one filled path per colour,
// and the components report; both start from the same option checks and
// colour groups.
#include <algorithm>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/number.h"
#include "base/xml_text.h"
#include "trace/components.h"
#include "trace/png.h"
#include "trace/trace.h"

namespace lirk::trace {
namespace {

// The three checks both outputs make before looking at any pixel.
Result<void> check_options(const TraceOptionsCore& o, std::string_view curve_message) {
  // The curve message comes from the caller, so each command names itself in this fault. "exact"
  // is accepted alongside "pixel".
  if (o.curve_mode != "pixel" && o.curve_mode != "exact") return fail(curve_message);
  if (o.max_colors == 0) return fail("--max-colors must be at least 1");
  // The negated comparison also rejects NaN.
  if (!(o.scale > 0.0)) return fail("--scale must be greater than zero");
  return {};
}

constexpr std::string_view kNoneSurvived = "No traceable components survived --min-area";

// Group indices ordered by pixel count, largest first, then by colour text;
// empty groups left out.
std::vector<std::uint32_t> group_order(const PixelGroups& g) {
  // Groups with a zero count are dropped here, so they get no path element and no rank.
  std::vector<std::uint32_t> order;
  for (std::uint32_t k = 0; k < g.colors.size(); ++k) {
    if (g.counts[k] > 0) order.push_back(k);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (g.counts[a] != g.counts[b]) return g.counts[a] > g.counts[b];
    return g.colors[a] < g.colors[b];
  });
  return order;
}

std::string size_text(std::uint64_t pixels, const TraceOptionsCore& o) {
  // Example: a width of 100 at scale 0.5 is formatted as 50.0 with o.decimals digits at most.
  return fmt_number(static_cast<double>(pixels) * o.scale, o.decimals, kKeepLeadingZero);
}

Result<void> check_lattice(const PixelGroups& g) {
  // The lattice has one more point than there are pixels each way: a 100 x 50 image has 101 * 51 =
  // 5151 points.
  if ((g.width + 1) * (g.height + 1) > limits::kMaxLatticePoints) return fail("Image is too large to trace");
  return {};
}

constexpr std::string_view kOutOfMemory = "Out of memory";

template <class T>
Result<std::string> write_document(PixelGroups& g, PixelGroups::Labels<T>& labels, const TraceOptionsCore& o) {
  Tracer<T> tracer(labels, g.width, g.height, o.decimals, o.scale);
  // A tracer that could not set itself up stops the output before any seed is read.
  if (!tracer.ok()) return fail(kOutOfMemory);
  // One pass over the seeds in scan order; each group's path data collects
  // its components in that order.
  std::vector<std::string> texts(g.colors.size());
  std::uint64_t kept = 0;
  const std::uint64_t n = labels.size();
  const T* lab = labels.data();
  // Each next scan starts just past the last seed and ends once next_seed returns n or more.
  for (std::uint64_t seed = next_seed(lab, 0, n); seed < n; seed = next_seed(lab, seed + 1, n)) {
    const T group = lab[seed];
    const std::uint64_t area = tracer.fill(seed, group);
    // A component smaller than min_area is still filled but gets no path and is not counted; with
    // min_area 4, a 3-pixel speck is skipped.
    if (area < o.min_area) continue;
    // Only kept components count toward the limit, and the check runs before the component is
    // traced.
    if (++kept > limits::kMaxTracedComponents) return fail("Too many components to trace");
    // When trace_simple returns true it has already appended the path; otherwise the boundary is
    // walked first, and then its loops are appended.
    if (tracer.trace_simple(seed, area, texts[group])) continue;
    tracer.walk(seed);
    tracer.append_loops(texts[group]);
  }
  if (kept == 0) return fail(kNoneSurvived);
  // The document is written straight into one text: head, then the path
  // elements in group order.
  std::string out = cat("<svg xmlns=\"", kSvgNamespace, "\" viewBox=\"0 0 ", size_text(g.width, o), " ",
                        size_text(g.height, o), "\">\n  ");
  if (o.title) out += cat("<title>", escape_attr(*o.title), "</title>\n  ");
  const std::vector<std::uint32_t> order = group_order(g);
  std::size_t total = out.size();
  // The estimate adds 64 bytes per group for the element text around its path data, so `out` is
  // allocated once.
  for (std::uint32_t k : order) total += texts[k].size() + 64;
  out.reserve(total);
  bool any = false;
  for (std::uint32_t k : order) {
    std::string& d = texts[k];
    // A group whose components all fell below min_area has pixels but empty path data, and it gets
    // no element.
    if (d.empty()) continue;
    if (any) out.append("\n  ");
    any = true;
    out.append("<path fill=\"").append(color_text(g.colors[k])).append("\" fill-rule=\"evenodd\" d=\"");
    // The path data is escaped only if it holds one of these four characters, which avoids a
    // second copy in the common case.
    if (d.find_first_of("&\"<>") == std::string::npos) {
      out.append(d);
    } else {
      out.append(escape_attr(d));
    }
    out.append("\"/>");
    // Releasing each group's text as soon as it is copied keeps about one copy of the path data in
    // memory at a time.
    std::string().swap(d);
  }
  out.append("\n</svg>");
  return out;
}

template <class T>
Result<json::JsonValue> write_report(PixelGroups& g, PixelGroups::Labels<T>& labels, const TraceOptionsCore& o) {
  using Box = typename Tracer<T>::Box;
  // Unlike the document, the report must sort the components before tracing them, so every kept
  // component is filled and measured first.
  Tracer<T> tracer(labels, g.width, g.height, o.decimals, o.scale);
  if (!tracer.ok()) return fail(kOutOfMemory);
  // First the kept components are counted and measured, then each is walked
  // again and traced in report order.
  struct Kept {
    std::uint64_t seed;
    std::uint32_t group;
    Box box;
  };
  std::vector<Kept> kept;
  const std::uint64_t n = labels.size();
  const T* lab = labels.data();
  for (std::uint64_t seed = next_seed(lab, 0, n); seed < n; seed = next_seed(lab, seed + 1, n)) {
    const T group = lab[seed];
    Box box;
    // fill returns the area and fills `box`, which is kept for the sort and the bounding boxes.
    if (tracer.fill(seed, group, &box) < o.min_area) continue;
    // The limit is checked before each push, so the list never holds more than
    // kMaxComponentReports entries.
    if (kept.size() == limits::kMaxComponentReports) return fail("Too many components for the components report");
    kept.push_back({seed, group, box});
  }
  if (kept.empty()) return fail(kNoneSurvived);
  // Groups by pixel count (then colour text); in a group, components by
  // pixel count, largest first, then by their topmost and leftmost pixel,
  // then in scan order of their seeds.
  std::vector<std::uint32_t> rank(g.colors.size(), 0);
  const std::vector<std::uint32_t> order = group_order(g);
  // rank[k] is group k's place in group_order; the sort below compares groups by this rank.
  for (std::uint32_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
  // Example: two components of one group, both with 10 pixels and top rows 2 and 5, are ordered
  // with the top-row-2 component first.
  std::sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
    if (a.group != b.group) return rank[a.group] < rank[b.group];
    if (a.box.area != b.box.area) return a.box.area > b.box.area;
    if (a.box.min_row != b.box.min_row) return a.box.min_row < b.box.min_row;
    if (a.box.min_col != b.box.min_col) return a.box.min_col < b.box.min_col;
    return a.seed < b.seed;
  });
  json::JsonValue reports = json::JsonValue::array();
  reports.as_array().reserve(kept.size());
  const double scale = o.scale;
  // No group index reaches the all-ones value, so the colour text of the first component is always
  // computed. After the sort, each group's components are adjacent, so its colour text is built
  // once per group.
  std::uint32_t color_of = 0xffffffffu;
  std::string color;
  for (const Kept& c : kept) {
    if (c.group != color_of) {
      color_of = c.group;
      color = color_text(g.colors[c.group]);
    }
    std::string d;
    // `d` starts empty for each component, so it holds only that component's path.
    if (!tracer.trace_simple(c.seed, c.box.area, d)) {
      tracer.walk(c.seed);
      tracer.append_loops(d);
    }
    const Box& b = c.box;
    // The box bounds are inclusive: columns 3 to 7 give a width of 5 pixels, or 10 at scale 2.
    const std::uint64_t pw = b.max_col - b.min_col + 1;
    const std::uint64_t ph = b.max_row - b.min_row + 1;
    json::JsonValue bbox = json::JsonValue::object();
    bbox.as_object().reserve(4);
    // These sizes are scaled doubles and are not rounded to o.decimals, unlike the viewBox text.
    bbox.set("height", static_cast<double>(ph) * scale);
    bbox.set("width", static_cast<double>(pw) * scale);
    bbox.set("x", static_cast<double>(b.min_col) * scale);
    bbox.set("y", static_cast<double>(b.min_row) * scale);
    json::JsonValue pixel_bbox = json::JsonValue::object();
    pixel_bbox.as_object().reserve(4);
    pixel_bbox.set("height", ph);
    pixel_bbox.set("width", pw);
    pixel_bbox.set("x", std::uint64_t{b.min_col});
    pixel_bbox.set("y", std::uint64_t{b.min_row});
    json::JsonValue report = json::JsonValue::object();
    report.as_object().reserve(5);
    report.set("area", b.area);
    report.set("bbox", std::move(bbox));
    report.set("color", color);
    report.set("d", std::move(d));
    report.set("pixel_bbox", std::move(pixel_bbox));
    reports.push(std::move(report));
  }
  json::JsonValue out = json::JsonValue::object();
  out.set("components", std::move(reports));
  // The top-level width and height are scaled doubles; the viewBox holds the same sizes as
  // formatted text.
  out.set("height", static_cast<double>(g.height) * scale);
  out.set("viewBox", cat("0 0 ", size_text(g.width, o), " ", size_text(g.height, o)));
  out.set("width", static_cast<double>(g.width) * scale);
  return out;
}

// The option checks and the colour groups both outputs start from.
Result<PixelGroups> prepare(const ImageCore& image, const TraceOptionsCore& o, std::string_view curve_message) {
  // The options are checked before any pixel is grouped. The lattice check comes after grouping
  // because it uses the group's width and height.
  if (auto r = check_options(o, curve_message); !r) return std::unexpected(r.error());
  auto groups = group_pixels(image, o);
  if (!groups) return std::unexpected(groups.error());
  if (auto r = check_lattice(*groups); !r) return std::unexpected(r.error());
  return groups;
}

}  // namespace

std::string path_from_loops(const std::vector<Loop>& loops, std::uint64_t decimals, double scale) {
  std::string out;
  for (const Loop& loop : loops) {
    // A loop of three points or fewer adds nothing, and the last point of a loop is not passed to
    // append_loop.
    if (loop.size() > 3) append_loop(out, loop.data(), loop.size() - 1, decimals, scale);
  }
  return out;
}

Result<std::string> trace_image_core(const ImageCore& image, TraceOptionsCore o) {
  // The title is checked only for the document, and before prepare, so a bad title is reported
  // ahead of any option fault.
  if (o.title) {
    if (auto ok = check_xml_text(*o.title, "--title"); !ok) return std::unexpected(ok.error());
  }
  auto g = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace; use lirk trace2 for fitted tracing");
  if (!g) return std::unexpected(g.error());
  // std::visit instantiates write_document for the label element type the grouping chose.
  return std::visit([&](auto& labels) { return write_document(*g, labels, o); }, g->labels);
}

Result<json::JsonValue> trace_components_value(const ImageCore& image, TraceOptionsCore o) {
  auto g = prepare(image, o, "--curve-mode must be pixel or exact for lirk trace components");
  if (!g) return std::unexpected(g.error());
  return std::visit([&](auto& labels) { return write_report(*g, labels, o); }, g->labels);
}

Result<std::string> trace_png_alternative(const std::string& path, const ZorvaneOptionsCore& options) {
  // The file is read once: a pipe gives its bytes only once.
  auto bytes = read_png_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = decode_png(*bytes);
  if (!image) {
    // A file that starts with the PNG signature but fails to decode yields the placeholder
    // document. Any other file yields the decode fault, such as "Input is not a PNG file".
    if (has_png_signature(*bytes)) return std::string(PNG_PLACEHOLDER_SVG);
    return std::unexpected(image.error());
  }
  // The mapped options have no title and use curve mode "pixel", so trace_image_core skips the
  // title check and passes the curve check.
  return trace_image_core(*image, zorvane_to_trace_options(options));
}

}  // namespace lirk::trace
