// The trace command: a PNG file traced into an SVG document (or the
// components JSON) with the tracer's own options.
#include "base/unicode.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "trace/png.h"
#include "trace/trace.h"

namespace lirk::cli {

CommandOutcome run_trace_cli(Args args) {
  std::optional<std::string> input, output;
  bool components_json = false;
  trace::TraceOptionsCore o = trace::TraceOptionsCore::default_options();
  FlagAction palette = [&](ArgCursor& cur) -> Result<void> {
    auto v = cur.value("--palette");
    if (!v) return std::unexpected(v.error());
    o.palette.clear();
    std::string_view rest = *v;
    for (;;) {
      const std::size_t comma = rest.find(',');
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
    return write_file_or_return(json::to_compact(*report), output);
  }
  auto svg = trace::trace_image_core(*image, std::move(o));
  if (!svg) return std::unexpected(svg.error());
  return write_file_or_return(std::move(*svg), output);
}

}  // namespace lirk::cli
