// The sanitize command: the document with scripts, unsafe links and (when
// asked) styles and raster images removed.
#include "cli/commands.h"
#include "cli/tool_flags.h"
#include "svg/tools/tools.h"

namespace lirk::cli {

// Reads --input, sanitizes it with the chosen removals and writes the result; data images stay
// allowed unless --disallow-data-images is given.
CommandOutcome run_sanitize_cli(Args args) {
  FileSettings files;
  svg::SanitizeChoices choices;
  bool disallow_data_images = false;
  auto scanned = scan_with_files(args, files,
                                 {
                                     {"--remove-external-refs", &choices.remove_external_refs},
                                     {"--disallow-data-images", &disallow_data_images},
                                     {"--remove-styles", &choices.remove_styles},
                                     {"--remove-raster-images", &choices.remove_raster_images},
                                 });
  if (!scanned) return std::unexpected(scanned.error());
  // The switch is negative so that data images are allowed when it is absent; choices holds the
  // positive form.
  choices.allow_data_images = !disallow_data_images;
  auto text = read_input(files);
  if (!text) return std::unexpected(text.error());
  // files.precision stays empty when --precision is absent; when present, scan_with_files has
  // already checked it with check_decimals.
  auto result = svg::sanitize_svg_core(*text, files.precision, choices);
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), files.output);
}

}  // namespace lirk::cli
