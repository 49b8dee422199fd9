// The metrics report: every path and shape of a document measured in root
// coordinates, with the total length and the union of the bounding boxes.
#include <algorithm>
#include <cmath>

#include "measure/measure.h"
#include "pathdata/path.h"
#include "pathdata/transform.h"
#include "svg/facts/shape_geometry.h"
#include "svg/reports/reports.h"
#include "svg/xml/element.h"
#include "svg/xml/reader.h"

namespace lirk::svg {
namespace {

// One geometry found by the walk: the element's name, its id (empty when it has none) and path
// data already in root coordinates.
struct PathRecord {
  std::string element;
  std::string id;
  std::string d;
};

// The walk's output: records in document order, plus warnings for transforms and geometry that
// could not be parsed or applied.
struct PathRecords {
  std::vector<PathRecord> paths;
  std::vector<std::string> warnings;
};

// The walk from the root with the identity matrix, in document order, on an
// explicit stack. An element whose geometry does not parse under a transform
// is left out together with its descendants.
PathRecords collect_paths(const XmlElement& root, std::optional<std::uint64_t> decimals) {
  // Each stack entry carries the matrix built up from its ancestors, so a child starts from its
  // parent's full transform.
  struct Frame {
    const XmlElement* e;
    AffineMatrix m;
  };
  // The identity is both the root's starting matrix and the test at the geometry step for whether
  // path data needs to be transformed at all.
  static const AffineMatrix kIdentity{};
  PathRecords out;
  std::vector<Frame> stack{{&root, kIdentity}};
  while (!stack.empty()) {
    // The frame is copied before pop_back because pop_back destroys the entry it would otherwise
    // refer to.
    const Frame frame = stack.back();
    stack.pop_back();
    const XmlElement& e = *frame.e;
    const std::string_view name = e.name;
    AffineMatrix m = frame.m;
    // An unparsable transform only adds a warning: the inherited matrix stays in force, and the
    // element and its children are still collected.
    if (auto t = attr_value(e, "transform")) {
      if (auto parsed = parse_transform(*t)) {
        // The inherited matrix and the element's own are combined in that argument order, and the
        // result is handed on to every child.
        m = multiply_affine(m, *parsed);
      } else {
        out.warnings.push_back(cat("Could not parse transform on <", name, ">: ", parsed.error().message));
      }
    }
    std::optional<std::string> d;
    // Path elements take d verbatim. Any other element goes through shape_to_path_d, and an empty
    // result leaves it without a record while its children are still walked.
    if (e.is(ElementKind::kPath)) {
      if (auto v = attr_value(e, "d")) d = std::string(*v);
    } else {
      d = shape_to_path_d(e, decimals);
    }
    // Only a non-identity matrix forces a parse and reserialization. Under the identity, d stays
    // exactly as written or generated, even if it would not parse.
    if (d && !(m == kIdentity)) {
      auto path = PathDataCore::parse(*d);
      if (!path) {
        out.warnings.push_back(cat("Could not parse <", name, "> geometry: ", path.error().message));
        // The continue also skips pushing the children below, which is how the descendants drop
        // out.
        continue;
      }
      // If the transform fails, d keeps its untransformed text and is still recorded below, with a
      // warning. Without caller decimals, kShapeDecimals is used.
      if (auto moved = transform(*path, m)) {
        *d = serialize_path(path->segments, decimals.value_or(kShapeDecimals), kMinified, path->relative,
                            path->options);
      } else {
        out.warnings.push_back(cat("Could not transform <", name, "> geometry: ", moved.error().message));
      }
    }
    if (d) {
      const auto id = attr_value(e, "id");
      out.paths.push_back({std::string(name), std::string(id ? *id : std::string_view()), std::move(*d)});
    }
    // Children are pushed in reverse so the first child is popped first, which keeps document
    // order without recursion. Non-element children give no element and are skipped.
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) {
      if (const XmlElement* c = it->element()) stack.push_back({c, m});
    }
  }
  return out;
}

// A number of a path as the report prints it (rounded at the decimals) and
// as the totals take it: one not finite, printed null, counts 0.
double as_printed(double value, std::optional<std::uint64_t> decimals) {
  // A NaN or infinite length or coordinate adds 0 instead of making the whole total non-finite.
  const double v = round_optional(value, decimals);
  return std::isfinite(v) ? v : 0.0;
}

// The source goes into the error object too, so the caller can tell which file failed.
json::JsonValue error_object(std::string message, const std::optional<std::string>& source) {
  json::JsonValue out = json::JsonValue::object();
  out.set("error", json::JsonValue(std::move(message)));
  out.set("source", source ? json::JsonValue(*source) : json::JsonValue());
  return out;
}

// The strings are moved out, so the caller's vector is left holding moved-from strings.
json::JsonValue text_array(std::vector<std::string>&& texts) {
  json::Array out;
  out.reserve(texts.size());
  for (std::string& t : texts) out.emplace_back(std::move(t));
  return json::JsonValue(std::move(out));
}

// The report of svg_markup_metrics as JSON; `source` is the file the text
// came from, if any.
json::JsonValue metrics_json(SvgMetrics&& m, const std::optional<std::string>& source,
                             std::optional<std::uint64_t> decimals) {
  json::Array entries;
  entries.reserve(m.paths.size());
  for (SvgPathMetrics& p : m.paths) {
    json::JsonValue entry = p.metrics.to_json(decimals);
    // index is the record's position among all collected geometries, not its position in entries,
    // so it has gaps wherever measurement failed.
    entry.set("index", json::JsonValue(static_cast<std::uint64_t>(p.index)));
    entry.set("element", json::JsonValue(std::move(p.element)));
    entry.set("id", json::JsonValue(std::move(p.id)));
    entry.set("d", json::JsonValue(std::move(p.d)));
    entries.push_back(std::move(entry));
  }
  json::JsonValue out = json::JsonValue::object();
  // bbox is null when no measured path had a bounding box.
  out.set("bbox", m.bbox ? m.bbox->to_json(decimals) : json::JsonValue());
  out.set("length", round_json(m.length, decimals));
  // path_count counts only measured entries. With three records where the middle one is
  // unmeasurable, it is 2 and the indexes are 0 and 2.
  out.set("path_count", json::JsonValue(static_cast<std::uint64_t>(entries.size())));
  out.set("paths", json::JsonValue(std::move(entries)));
  out.set("source", source ? json::JsonValue(*source) : json::JsonValue());
  out.set("warnings", text_array(std::move(m.warnings)));
  return out;
}

// The JSON report of one document text.
json::JsonValue metrics_of_text(std::string_view text, const std::optional<std::string>& source,
                                std::optional<std::uint64_t> decimals, double tolerance) {
  Result<SvgMetrics> m = svg_markup_metrics(text, decimals, tolerance);
  // A failure becomes an error object that carries the same source.
  if (!m) return error_object(std::move(m.error().message), source);
  return metrics_json(std::move(*m), source, decimals);
}

}  // namespace

Result<SvgMetrics> svg_markup_metrics(std::string_view markup, std::optional<std::uint64_t> decimals, double tolerance,
                                      PathLength measure) {
  auto root = parse_svg_element(markup);
  // The parser message gets the prefix directly here; it does not go through xml_parse_error_text.
  if (!root) return fail(cat("XML parse error: ", root.error().message));
  PathRecords records = collect_paths(*root, decimals);
  SvgMetrics out;
  for (std::size_t i = 0; i < records.paths.size(); ++i) {
    PathRecord& r = records.paths[i];
    auto metrics = path_metrics(r.d, tolerance, measure);
    if (!metrics) continue;  // unmeasurable data: no entry, its index stays used
    // Summing rounded values makes the total equal the sum of the printed lengths rather than of
    // the raw ones.
    out.length += as_printed(metrics->length, decimals);
    if (const std::optional<Bounds>& b = metrics->bbox) {
      const Bounds next{as_printed(b->x, decimals), as_printed(b->y, decimals), as_printed(b->x2, decimals),
                        as_printed(b->y2, decimals)};
      // The first box seeds the union; later ones widen it. For example, (0,0,10,10) and
      // (5,-2,20,8) give (0,-2,20,10).
      if (!out.bbox) {
        out.bbox = next;
      } else {
        out.bbox->x = std::min(out.bbox->x, next.x);
        out.bbox->y = std::min(out.bbox->y, next.y);
        out.bbox->x2 = std::max(out.bbox->x2, next.x2);
        out.bbox->y2 = std::max(out.bbox->y2, next.y2);
      }
    }
    // The record's strings are moved out; records is not read for them afterwards.
    out.paths.push_back({i, std::move(r.element), std::move(r.id), std::move(r.d), std::move(*metrics)});
  }
  // Only walk warnings appear here: a failed measurement drops its entry silently.
  out.warnings = std::move(records.warnings);
  return out;
}

// This lists every collected record without measuring, including any that path_metrics would
// reject.
json::JsonValue iter_svg_paths_value(const XmlElement& root, std::optional<std::uint64_t> decimals) {
  PathRecords records = collect_paths(root, decimals);
  json::Array paths;
  paths.reserve(records.paths.size());
  for (PathRecord& r : records.paths) {
    json::JsonValue item = json::JsonValue::object();
    item.set("d", json::JsonValue(std::move(r.d)));
    item.set("element", json::JsonValue(std::move(r.element)));
    item.set("id", json::JsonValue(std::move(r.id)));
    paths.push_back(std::move(item));
  }
  json::JsonValue out = json::JsonValue::object();
  out.set("paths", json::JsonValue(std::move(paths)));
  out.set("warnings", text_array(std::move(records.warnings)));
  return out;
}

json::JsonValue svg_metrics_value(std::string_view input, std::optional<std::uint64_t> decimals, double tolerance) {
  SvgSource source = read_svg_text(input);
  // A read error means the name matched an existing entry that could not be read, so the path is
  // reported alongside the message.
  if (source.read_error) return error_object(std::move(*source.read_error), source.path);
  return metrics_of_text(source.text, source.path, decimals, tolerance);
}

// The text is always treated as markup, never as a file name, so source is null.
json::JsonValue svg_markup_metrics_value(std::string_view markup, std::optional<std::uint64_t> decimals,
                                         double tolerance) {
  return metrics_of_text(markup, std::nullopt, decimals, tolerance);
}

}  // namespace lirk::svg
