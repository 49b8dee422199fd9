// The info, validate and measure commands: the document reports and the path
// metrics printed as JSON (validate also as a short text report).
#include "base/unicode.h"
#include "cli/args.h"
#include "cli/cmd_path.h"
#include "cli/commands.h"
#include "measure/measure.h"
#include "svg/reports/reports.h"

namespace lirk::cli {

// Fails on a missing --input or on a string error member in the report; otherwise writes the
// report JSON, compact when asked.
CommandOutcome run_info_cli(Args args) {
  std::optional<std::string> input, output;
  bool compact = false;
  const Flag flags[] = {
      {"--input", &input, "-i"},
      {"--output", &output, "-o"},
      {"--compact", &compact},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  if (!input) return fail("--input is required");
  const json::JsonValue report = svg::get_svg_info_value(*input);
  if (const json::JsonValue* error = report.find("error"); error && error->is_string()) {
    return fail(error->as_string());
  }
  return write_file_or_return(json_output_text(report, compact), output);
}

// The outcome keeps validity beside the text, so an invalid document still yields its printed
// report.
Result<ValidateOutcome> run_validate_cli(Args args) {
  std::optional<std::string> input, output;
  bool strict = false, as_json = false, compact = false;
  const Flag flags[] = {
      {"--input", &input, "-i"}, {"--output", &output, "-o"}, {"--strict", &strict},
      {"--json", &as_json},      {"--compact", &compact},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  if (!input) return fail("--input is required");
  const json::JsonValue report = svg::validate_svg_value(*input, strict);
  const json::JsonValue* valid_member = report.find("valid");
  ValidateOutcome out;
  // The document counts as valid only when the report has a boolean valid member that is true; a
  // missing or non-boolean member counts as invalid.
  out.valid = valid_member && valid_member->is_bool() && valid_member->as_bool();
  if (as_json) {
    out.text = json_output_text(report, compact);
  } else {
    // The text form is valid or invalid, followed by one line per issue as level, a colon and the
    // reason.
    out.text = out.valid ? "valid" : "invalid";
    const json::JsonValue* issues = report.find("issues");
    if (issues && issues->is_array()) {
      for (const json::JsonValue& issue : issues->as_array()) {
        const json::JsonValue* level = issue.find("level");
        const json::JsonValue* reason = issue.find("reason");
        out.text += '\n';
        // An issue without a string level is labelled issue, and one without a string reason
        // leaves nothing after the colon.
        out.text += level && level->is_string() ? std::string_view(level->as_string()) : std::string_view("issue");
        out.text += ": ";
        if (reason && reason->is_string()) out.text += reason->as_string();
      }
    }
  }
  // out.text is moved into the writer and replaced with what it returns, while valid is kept as
  // computed.
  auto written = write_file_or_return(std::move(out.text), output);
  if (!written) return std::unexpected(written.error());
  out.text = std::move(*written);
  return out;
}

// Metrics come from --path first, else from the --input file, read as a document or as raw path
// data; with --at, the point at that length is added under point.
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
    // A file holding SVG markup is measured as a document; otherwise its trimmed text is measured
    // as path data.
    if (contains_svg_markup(*text)) {
      metrics = svg::svg_markup_metrics_value(*text, decimals, tolerance);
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
    // Only a report with exactly one paths entry supplies its d; with zero or several entries,
    // --at falls back to the --path text.
    if (paths && paths->is_array() && paths->as_array().size() == 1) {
      const json::JsonValue* d = paths->as_array().front().find("d");
      if (d && d->is_string()) data = d->as_string();
    }
    if (!data && path) data = *path;
    if (!data) return fail("--at requires raw path input or an SVG with exactly one measurable path");
    // The point comes back as JSON text and is parsed, so its numbers can be rounded like the
    // metrics.
    auto point_text = with_value_error(point_at_length_json(*data, *at, tolerance));
    if (!point_text) return std::unexpected(point_text.error());
    auto point = json::parse(*point_text);
    if (!point) return std::unexpected(point.error());
    // Only numeric members at the top level of the point are rounded to decimals; other members
    // are left as they are.
    if (decimals && point->is_object()) {
      for (json::Member& m : point->as_object()) {
        if (m.value.is_number()) m.value = round_json(m.value.as_number(), decimals);
      }
    }
    // The point is attached only when metrics is an object.
    if (metrics->is_object()) metrics->set("point", std::move(*point));
  }
  return write_file_or_return(json_output_text(*metrics, compact), output);
}

}  // namespace lirk::cli
