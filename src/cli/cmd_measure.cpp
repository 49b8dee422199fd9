// The measure command: the path metrics of raw path data or of the paths of
// a document, printed as JSON, with the point at a length when asked.
#include "base/unicode.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/markup_scan.h"
#include "measure/measure.h"
#include "svg/reports/reports.h"

namespace lirk::cli {

CommandOutcome run_measure_cli(Args args) {
  std::optional<std::string> path, input, output;
  std::optional<double> at;
  std::optional<std::uint64_t> decimals;
  double tolerance = 0.01;
  bool compact = false;
  const Flag flags[] = {
      {"--path", &path},         {"--input", &input, "-i"}, {"--output", &output, "-o"}, {"--at", &at},
      {"--decimals", &decimals}, {"--error", &tolerance},   {"--compact", &compact},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());

  Result<json::JsonValue> metrics;
  if (path) {
    metrics = path_metrics_value(*path, decimals, tolerance);
  } else if (input) {
    auto text = read_file(*input);
    if (!text) return std::unexpected(text.error());
    if (contains_svg_markup(*text)) {
      metrics = svg::svg_markup_metrics_value(*text, decimals, tolerance);
      // The report carries a document that does not read as its "error";
      // for the command that is a failure, as for info.
      if (const json::JsonValue* error = metrics->find("error"); error && error->is_string()) {
        return fail(error->as_string());
      }
    } else {
      metrics = path_metrics_value(trim_unicode(*text), decimals, tolerance);
    }
  } else {
    return fail("Provide --path or --input");
  }
  if (!metrics) return std::unexpected(metrics.error());

  if (at) {
    // The one measured path of a document, else the --path text.
    std::optional<std::string_view> data;
    const json::JsonValue* paths = metrics->find("paths");
    if (paths && paths->is_array() && paths->as_array().size() == 1) {
      const json::JsonValue* d = paths->as_array().front().find("d");
      if (d && d->is_string()) data = d->as_string();
    }
    if (!data && path) data = *path;
    if (!data) return fail("--at requires raw path input or an SVG with exactly one measurable path");
    auto point_text = with_value_error(point_at_length_json(*data, *at, tolerance));
    if (!point_text) return std::unexpected(point_text.error());
    auto point = json::parse(*point_text);
    if (!point) return std::unexpected(point.error());
    if (decimals && point->is_object()) {
      for (json::Member& m : point->as_object()) {
        if (m.value.is_number()) m.value = round_json(m.value.as_number(), decimals);
      }
    }
    if (metrics->is_object()) metrics->set("point", std::move(*point));
  }
  return write_file_or_return(json_output_text(*metrics, compact), output);
}

}  // namespace lirk::cli
