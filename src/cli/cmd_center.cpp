// The center command: filled outlines to stroked centerlines.
#include "base/unicode.h"
#include "centerline/centerline.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/markup_scan.h"

namespace lirk::cli {

// Fills the centerline options from the flags, centerlines either the --path text or the input
// file, and then writes the result to --output or returns it.
CommandOutcome run_center_cli(Args args) {
  std::optional<std::string> path, input, output;
  centerline::CenterlineOptionsCore o;
  const Flag flags[] = {
      {"--path", &path},
      {"--input", &input, "-i"},
      {"--output", &output, "-o"},
      {"--emit", &o.emit},
      {"--mode", &o.mode},
      {"--scale", &o.scale},
      {"--max-size", &o.max_size},
      {"--curve-samples", &o.curve_samples},
      {"--simplify", &o.simplify},
      {"--min-length", &o.min_length},
      {"--stroke-width", &o.stroke_width},
      {"--linecap", &o.linecap},
      {"--linejoin", &o.linejoin},
      {"--decimals", &o.decimals},
      {"--polyline", &o.polyline},
      {"--fill-rule", &o.fill_rule},
      {"--svg-paths", &o.svg_paths},
      {"--keep-failed", &o.keep_failed},
      {"--bridge-gap", &o.bridge_gap},
  };
  // Flag errors end the command before any file is read.
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  // Each outline's stroke width and context come from the centerline result and are handed on to
  // the output builder.
  auto one_outline = [&](std::string_view d) -> CommandOutcome {
    auto result = centerline::centerline_path_data_core(d, o);
    if (!result) return std::unexpected(result.error());
    return centerline::build_centerline_output(result->d, o.emit, o, result->stroke_width, result->ctx);
  };
  CommandOutcome out;
  // --path is checked first, so when both are given the input file is never read; with neither the
  // command fails.
  if (path) {
    out = one_outline(*path);
  } else if (input) {
    auto text = read_file(*input);
    if (!text) return std::unexpected(text.error());
    // With "all" the whole document goes to the SVG core; otherwise only the first d attribute
    // found is used, and when none is found the trimmed text itself is taken as path data.
    if (o.svg_paths == "all") {
      out = centerline::centerline_svg_text_core(*text, o);
    } else {
      const auto found = find_d_attributes(*text);
      out = one_outline(found.empty() ? trim_unicode(*text) : found.front().value);
    }
  } else {
    return fail("Provide exactly one of --path or --input");
  }
  // A failed centerline returns here, so no output file is written.
  if (!out) return out;
  return write_file_or_return(std::move(*out), output);
}

}  // namespace lirk::cli
