// The tracer's options, the alternative option set with its checks and its
// mapping onto the tracer's options, and the placeholder document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lirk::trace {

std::string trace_default_curve_mode();  // "pixel"

struct TraceOptionsCore {
  std::string mode = "palette";
  std::uint8_t alpha_threshold = 16;
  std::uint8_t white_threshold = 250;
  bool drop_white = false;
  std::uint8_t quantize = 24;
  std::uint64_t max_colors = 8;
  std::uint64_t min_area = 4;
  double scale = 1.0;
  std::uint64_t decimals = 3;
  std::optional<std::string> title;
  std::string curve_mode = trace_default_curve_mode();
  std::vector<std::string> palette;

  static TraceOptionsCore default_options() { return {}; }
};

// An absent, empty or blank text gives the defaults; anything else is read as
// one JSON value (object or array in field order). No value is checked here.
// Faults: "Invalid trace options JSON: {}".
Result<TraceOptionsCore> parse_trace_options(std::optional<std::string_view> text);

std::string zorvane_default_curve_mode();  // "spline"

struct ZorvaneOptionsCore {
  std::string color_mode = "color";
  std::string hierarchical = "stacked";
  std::uint64_t color_precision = 6;
  std::uint64_t gradient_step = 16;
  std::uint64_t filter_speckle = 4;
  std::string curve_mode = zorvane_default_curve_mode();
  std::uint64_t corner_threshold = 60;
  double segment_length = 4.0;
  std::uint64_t max_iterations = 10;
  std::uint64_t splice_threshold = 45;
  std::uint64_t path_precision = 8;

  static ZorvaneOptionsCore default_options() { return {}; }
};

// Reads like parse_trace_options ("Invalid Zorvane options JSON: {}"), then
// runs the five value checks on the record, defaults included.
Result<ZorvaneOptionsCore> parse_zorvane_options(std::optional<std::string_view> text);

// The tracer's options for an alternative set: mode, max_colors, quantize,
// min_area and decimals follow it, everything else keeps its default.
TraceOptionsCore zorvane_to_trace_options(const ZorvaneOptionsCore& z);

// The document returned in place of the decoding failure of a file that
// begins with the PNG signature (62 bytes, no line feed).
inline constexpr std::string_view PNG_PLACEHOLDER_SVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0\"/></svg>";

}  // namespace lirk::trace
