// The trace2 command: a PNG file traced into an SVG document with the
// alternative option set.
#include "base/quoted.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "json/json.h"
#include "trace/trace.h"

namespace lirk::cli {

CommandOutcome run_trace2_cli(Args args) {
  std::optional<std::string> input, output;
  trace::ZorvaneOptionsCore z = trace::ZorvaneOptionsCore::default_options();
  const Flag flags[] = {
      {"--input", &input, "-i"},
      {"--output", &output, "-o"},
      {"--color-mode", &z.color_mode},
      {"--hierarchical", &z.hierarchical, "--clustering"},
      {"--color-precision", &z.color_precision},
      {"--gradient-step", &z.gradient_step},
      {"--filter-speckle", &z.filter_speckle},
      {"--curve-mode", &z.curve_mode},
      {"--corner-threshold", &z.corner_threshold},
      {"--segment-length", &z.segment_length},
      {"--max-iterations", &z.max_iterations},
      {"--splice-threshold", &z.splice_threshold},
      {"--path-precision", &z.path_precision},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  if (!input) return fail("--input is required");
  // The flags are checked exactly as the options JSON of the Python entry:
  // written as one object and read back (a float that is not finite becomes
  // null, which the reader refuses).
  // Written by hand: the keys keep this order, so a fault's column is stable.
  std::string text;
  auto key = [&](std::string_view name) {
    text.append(text.empty() ? "{" : ",");
    append_json_quoted(text, name);
    text.push_back(':');
  };
  auto str = [&](std::string_view name, const std::string& value) {
    key(name);
    append_json_quoted(text, value);
  };
  auto num = [&](std::string_view name, std::uint64_t value) {
    key(name);
    text.append(std::to_string(value));
  };
  str("color_mode", z.color_mode);
  str("hierarchical", z.hierarchical);
  num("color_precision", z.color_precision);
  num("gradient_step", z.gradient_step);
  num("filter_speckle", z.filter_speckle);
  str("curve_mode", z.curve_mode);
  num("corner_threshold", z.corner_threshold);
  key("segment_length");
  json::append_float(text, z.segment_length);
  num("max_iterations", z.max_iterations);
  num("splice_threshold", z.splice_threshold);
  num("path_precision", z.path_precision);
  text.push_back('}');
  if (auto checked = trace::parse_zorvane_options(text); !checked) {
    return std::unexpected(checked.error());
  }
  auto svg = trace::trace_png_alternative(*input, z);
  if (!svg) return std::unexpected(svg.error());
  return write_file_or_return(std::move(*svg), output);
}

}  // namespace lirk::cli
