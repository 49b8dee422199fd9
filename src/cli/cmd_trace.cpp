// The trace and trace2 commands: a PNG file traced into an SVG document (or
// the components JSON) with the tracer's own options, or with the
// alternative option set.
#include "base/quoted.h"
#include "base/unicode.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "trace/png.h"
#include "trace/trace.h"

namespace lirk::cli {

// Reads the PNG and traces it into SVG text, or with --components-json into the components report.
// The options start from the tracer defaults and each flag overwrites one field.
CommandOutcome run_trace_cli(Args args) {
  std::optional<std::string> input, output;
  bool components_json = false;
  trace::TraceOptionsCore o = trace::TraceOptionsCore::default_options();
  FlagAction palette = [&](ArgCursor& cur) -> Result<void> {
    auto v = cur.value("--palette");
    if (!v) return std::unexpected(v.error());
    // The palette is cleared before parsing, so a later --palette replaces an earlier one instead
    // of extending it, and an empty value leaves no entries.
    o.palette.clear();
    std::string_view rest = *v;
    for (;;) {
      const std::size_t comma = rest.find(',');
      // Pieces are split on commas and trimmed, and empty pieces are skipped, so the value "a, ,b"
      // yields two entries, a and b.
      std::string_view piece = trim_unicode(rest.substr(0, comma));
      if (!piece.empty()) o.palette.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return {};
  };
  const Flag flags[] = {
      {"--input", &input, "-i"},
      {"--output", &output, "-o"},
      {"--components-json", &components_json},
      {"--mode", &o.mode},
      {"--curve-mode", &o.curve_mode},
      {"--alpha-threshold", &o.alpha_threshold},
      {"--white-threshold", &o.white_threshold},
      {"--drop-white", &o.drop_white},
      {"--quantize", &o.quantize},
      {"--max-colors", &o.max_colors},
      {"--min-area", &o.min_area},
      {"--scale", &o.scale},
      {"--decimals", &o.decimals},
      {"--title", &o.title},
      {"--palette", palette},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  if (!input) return fail("--input is required");
  auto image = trace::read_png(*input);
  if (!image) return std::unexpected(image.error());
  if (components_json) {
    auto report = trace::trace_components_value(*image, std::move(o));
    if (!report) return std::unexpected(report.error());
    // The components report is always written compact, since this command has no --compact flag.
    return write_file_or_return(json::to_compact(*report), output);
  }
  auto svg = trace::trace_image_core(*image, std::move(o));
  if (!svg) return std::unexpected(svg.error());
  return write_file_or_return(std::move(*svg), output);
}

// Options start from the ZorvaneOptionsCore defaults, and --clustering is accepted as another name
// for --hierarchical.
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
  // key writes an opening brace before the first member and a comma before each later one, then
  // the quoted name and a colon; the closing brace is added after the last member.
  auto key = [&](std::string_view name) {
    text.append(text.empty() ? "{" : ",");
    append_json_quoted(text, name);
    text.push_back(':');
  };
  auto str = [&](std::string_view name, const std::string& value) {
    key(name);
    append_json_quoted(text, value);
  };
  // num writes unsigned integers in decimal; segment_length is the only float field and goes
  // through append_float instead.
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
  // Only the check's success matters here: its parsed result is not used, and z itself goes to the
  // tracer.
  if (auto checked = trace::parse_zorvane_options(text); !checked) {
    return std::unexpected(checked.error());
  }
  // Unlike trace, this call takes the input file name rather than an image already read.
  auto svg = trace::trace_png_alternative(*input, z);
  if (!svg) return std::unexpected(svg.error());
  return write_file_or_return(std::move(*svg), output);
}

}  // namespace lirk::cli
