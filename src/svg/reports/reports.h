// The three document reports (info, metrics, validation) and the input step
// they share. A report never fails: a read or parse problem is returned
// inside the JSON value under the key "error".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "measure/measure.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// The document text of a report: markup given directly, or a file's content.
struct SvgSource {
  std::string text;                       // empty after a read failure
  std::optional<std::string> path;        // the file name as given, for file input
  std::optional<std::string> read_error;  // why the named file could not be read
};

// Markup when the input begins with "<" after leading white space; otherwise
// the content of the named file when an entry of that name exists (a read
// failure carried, not raised); otherwise the input as markup.
SvgSource read_svg_text(std::string_view input);

// "XML parse error: {}" with the parser's message minus its leading
// "Could not parse SVG: ".
std::string xml_parse_error_text(std::string_view parser_message);

// {bytes, element_counts, elements, fonts, height, images, paths, shapes,
// source, text, viewBox, width}, or {"error": text}.
json::JsonValue get_svg_info_value(std::string_view input);

// The path and shape records of a tree in root coordinates and the warnings
// met on the way: {"paths": [{d, element, id}], "warnings": [texts]}.
json::JsonValue iter_svg_paths_value(const XmlElement& root, std::optional<std::uint64_t> decimals);

// One measured path or shape of the metrics report.
struct SvgPathMetrics {
  std::size_t index = 0;  // among the paths and shapes found, the unmeasurable ones counted
  std::string element;    // the local name
  std::string id;
  std::string d;  // in root coordinates
  PathMetrics metrics;
};

// The numbers of the metrics report, as its JSON printer writes them and the
// viewBox fitter reads them. The totals are taken from each path's numbers
// as they are printed: rounded at the report's decimals, and 0 for one that
// is not finite (printed null).
struct SvgMetrics {
  std::vector<SvgPathMetrics> paths;
  std::optional<Bounds> bbox;  // the union of the paths' boxes; none when no path has one
  double length = 0;           // the sum of the paths' lengths
  std::vector<std::string> warnings;
};

// The metrics report of markup (never read as a file name: for callers whose
// text came from a document, a file's content or the text of an editor, so
// that the text cannot make the report read a file). Fails with
// "XML parse error: {}". With PathLength::left_at_zero every length is left
// at 0: the bounds without the cost of measuring lengths.
Result<SvgMetrics> svg_markup_metrics(std::string_view markup, std::optional<std::uint64_t> decimals, double tolerance,
                                      PathLength measure = PathLength::measured);

// {bbox, length, path_count, paths, source, warnings}, or {"error", "source"}.
json::JsonValue svg_metrics_value(std::string_view input, std::optional<std::uint64_t> decimals, double tolerance);

// That report of markup, as svg_markup_metrics reads it.
json::JsonValue svg_markup_metrics_value(std::string_view markup, std::optional<std::uint64_t> decimals,
                                         double tolerance);

// {error: null, issues, source, valid}, or {error, issues, valid} when the
// input cannot be read or parsed.
json::JsonValue validate_svg_value(std::string_view input, bool strict);

}  // namespace lirk::svg
