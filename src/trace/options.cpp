/*
 * Reads the tracer's options and the alternative option set from optional JSON text, and maps the
 * alternative set onto the tracer's options. read_options handles absent or blank text and the
 * fault prefix, and leaves the reading itself to a lambda. That lambda builds a field table in
 * which `into` ties each key to one member of the record being filled, then hands the table to
 * read_record. Trace options are returned without checks; Zorvane options are checked after
 * reading, and zorvane_to_trace_options translates a set into tracer options.
 */
#include "trace/options.h"

#include <array>

#include "base/unicode.h"
#include "json/json.h"

namespace lirk::trace {

namespace {

// A field reader that stores the value read by `read` into `out`.
template <class T, class F>
auto into(T& out, F read) {
  // The reader keeps `out` by reference, so it must not be used after the record it fills is gone;
  // here both live within one read_options call.
  return [&out, read](const json::JsonValue& v) -> Result<void> {
    auto r = read(v);
    if (!r) return std::unexpected(r.error());
    out = std::move(*r);
    return {};
  };
}

// Reads `text` as one JSON value with `read`, faults prefixed by `prefix`;
// an absent or blank text gives the defaults.
template <class T, class F>
Result<T> read_options(std::optional<std::string_view> text, std::string_view prefix, F read) {
  // Blank means empty after trim_unicode, so a text such as "  \n" gives T{} with all of its
  // defaults, just as an absent text does.
  if (!text || trim_unicode(*text).empty()) return T{};
  auto wrap = [&](const LirkError& e) { return std::unexpected(LirkError(cat(prefix, e.message))); };
  auto value = json::parse(*text);
  if (!value) return wrap(value.error());
  // `out` starts from the defaults of T, and read_record writes only the fields the text gives.
  T out;
  if (auto r = read(*value, out); !r) return wrap(r.error());
  return out;
}

}  // namespace

std::string trace_default_curve_mode() { return "pixel"; }
std::string zorvane_default_curve_mode() { return "spline"; }

Result<TraceOptionsCore> parse_trace_options(std::optional<std::string_view> text) {
  return read_options<TraceOptionsCore>(
      text, "Invalid trace options JSON: ", [](const json::JsonValue& v, TraceOptionsCore& o) {
        // Unlike the image fields, none of these is marked kRequired.
        const std::array<json::Field, 12> fields{{
            {"mode", into(o.mode, json::read_string)},
            {"alpha_threshold", into(o.alpha_threshold, json::read_u8)},
            {"white_threshold", into(o.white_threshold, json::read_u8)},
            {"drop_white", into(o.drop_white, json::read_bool)},
            {"quantize", into(o.quantize, json::read_u8)},
            {"max_colors", into(o.max_colors, json::read_count)},
            {"min_area", into(o.min_area, json::read_count)},
            {"scale", into(o.scale, json::read_f64)},
            {"decimals", into(o.decimals, json::read_count)},
            {"title",
             into(o.title,
                  [](const json::JsonValue& t) { return json::read_optional<std::string>(t, json::read_string); })},
            {"curve_mode", into(o.curve_mode, json::read_string)},
            {"palette", into(o.palette, json::read_string_list)},
        }};
        return json::read_record(v, "TraceOptionsCore", fields);
      });
}

Result<ZorvaneOptionsCore> parse_zorvane_options(std::optional<std::string_view> text) {
  auto read = read_options<ZorvaneOptionsCore>(
      text, "Invalid Zorvane options JSON: ", [](const json::JsonValue& v, ZorvaneOptionsCore& o) {
        const std::array<json::Field, 11> fields{{
            {"color_mode", into(o.color_mode, json::read_string)},
            {"hierarchical", into(o.hierarchical, json::read_string)},
            {"color_precision", into(o.color_precision, json::read_count)},
            {"gradient_step", into(o.gradient_step, json::read_count)},
            {"filter_speckle", into(o.filter_speckle, json::read_count)},
            {"curve_mode", into(o.curve_mode, json::read_string)},
            {"corner_threshold", into(o.corner_threshold, json::read_count)},
            {"segment_length", into(o.segment_length, json::read_f64)},
            {"max_iterations", into(o.max_iterations, json::read_count)},
            {"splice_threshold", into(o.splice_threshold, json::read_count)},
            {"path_precision", into(o.path_precision, json::read_count)},
        }};
        return json::read_record(v, "ZorvaneOptionsCore", fields);
      });
  // A fault from reading is returned as it is, with its prefix, before any value check runs.
  if (!read) return read;
  const ZorvaneOptionsCore& o = *read;
  // The checks run in this order and the first one that fails is returned; their messages name the
  // command-line flags and carry no JSON prefix.
  if (o.color_mode != "color" && o.color_mode != "binary") return fail("--color-mode must be color or binary");
  if (o.hierarchical != "stacked" && o.hierarchical != "cutout") {
    return fail("--hierarchical must be stacked or cutout");
  }
  if (o.curve_mode != "pixel" && o.curve_mode != "polygon" && o.curve_mode != "spline") {
    return fail("--curve-mode must be pixel, polygon, or spline");
  }
  if (o.color_precision < 1 || o.color_precision > 8) return fail("--color-precision must be between 1 and 8");
  // Written as a negated comparison, so NaN fails along with zero and negative lengths.
  if (!(o.segment_length > 0.0)) return fail("--segment-length must be greater than zero");
  return read;
}

TraceOptionsCore zorvane_to_trace_options(const ZorvaneOptionsCore& z) {
  TraceOptionsCore t;
  // After the checks, color_mode is "color" or "binary"; "binary" maps to "alpha" and "color" maps
  // to "palette".
  t.mode = z.color_mode == "binary" ? "alpha" : "palette";
  // The tracer is always given "pixel", whatever curve_mode the set holds, so the curve check in
  // the outputs passes.
  t.curve_mode = "pixel";
  const std::uint64_t cp = z.color_precision;
  // Worked values: precision 6 gives max_colors 1 << 4 = 16 and quantize 256 >> 6 = 4. Precision 1
  // gives 2 and 128, and precision 8 gives 16 and 1. The min caps the shift counts.
  t.max_colors = std::uint64_t{1} << std::min<std::uint64_t>(cp, 4);
  t.quantize = static_cast<std::uint8_t>(256u >> std::min<std::uint64_t>(cp, 8));
  // A speckle filter of 0 becomes a minimum area of 1; any other value is used as it is.
  t.min_area = z.filter_speckle == 0 ? 1 : z.filter_speckle;
  // Of the remaining Zorvane fields, only path_precision is carried over; the others have no
  // effect on the tracer options.
  t.decimals = z.path_precision;
  return t;
}

}  // namespace lirk::trace
