// The viewbox command: the document's viewBox set or fitted to the drawing,
// and its width and height set or removed.
#include "cli/commands.h"
#include "cli/tool_flags.h"
#include "svg/tools/viewbox.h"

namespace lirk::cli {

CommandOutcome run_viewbox_cli(Args args) {
  FileSettings files;
  std::optional<std::string> set, width, height;
  double padding = 0;
  bool fit_content = false, remove_dimensions = false;
  auto scanned = scan_with_files(args, files,
                                 {
                                     {"--set", &set},
                                     {"--fit-content", &fit_content},
                                     {"--padding", &padding},
                                     {"--width", &width},
                                     {"--height", &height},
                                     {"--remove-dimensions", &remove_dimensions},
                                 });
  if (!scanned) return std::unexpected(scanned.error());
  // The input is read before any check of the flags, so a missing --input or an unreadable file
  // fails first, even when no action flag was given.
  auto text = read_input(files);
  if (!text) return std::unexpected(text.error());
  std::string svg = std::move(*text);
  // --fit-content wins over --set when both are given, and --padding is only used here.
  if (fit_content) {
    auto fitted = svg::fit_viewbox_svg(svg, padding, files.precision, remove_dimensions);
    // The fit step's value error becomes "ValueError: {message}" through with_value_error; the
    // --set step already returns a command Result.
    if (auto r = apply_step(svg, with_value_error(std::move(fitted))); !r) {
      return std::unexpected(r.error());
    }
  } else if (set) {
    if (auto r = apply_step(svg, svg::set_viewbox_svg_core(svg, *set, files.precision, remove_dimensions)); !r) {
      return std::unexpected(r.error());
    }
  } else if (remove_dimensions) {
    // --remove-dimensions alone is refused, since it only travels with one of the two viewBox
    // steps.
    return fail("--remove-dimensions requires --set or --fit-content");
  }
  // Runs after the viewBox steps, so it only catches a call with none of the four action flags.
  if (!fit_content && !set && !width && !height) return fail("Provide --set, --fit-content, --width, or --height");
  // Width and height are applied last, to the text that the viewBox step left.
  if (width || height) {
    if (auto r = apply_step(svg, with_value_error(svg::resize_svg(svg, width, height))); !r) {
      return std::unexpected(r.error());
    }
  }
  return write_file_or_return(std::move(svg), files.output);
}

}  // namespace lirk::cli
