// The three document reports (info, metrics, validation) and the input step
// they share. A report never fails: a read or parse problem is returned
// inside the JSON value under the key "error".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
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

// {bbox, length, path_count, paths, source, warnings}, or {"error", "source"}.
json::JsonValue svg_metrics_value(std::string_view input, std::optional<std::uint64_t> decimals, double tolerance);

// The same report of a text that is always read as markup, never as a file
// name: for callers whose text came from a document (a file's content, the
// text of an editor), so that the text cannot make the report read a file.
json::JsonValue svg_markup_metrics_value(std::string_view markup, std::optional<std::uint64_t> decimals,
                                         double tolerance);
// That report of markup with every length left at 0: its bounds (and its
// error) without the cost of measuring lengths.
json::JsonValue svg_markup_bounds_value(std::string_view markup);

// {error: null, issues, source, valid}, or {error, issues, valid} when the
// input cannot be read or parsed.
json::JsonValue validate_svg_value(std::string_view input, bool strict);

}  // namespace lirk::svg
