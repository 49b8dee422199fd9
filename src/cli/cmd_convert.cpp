// The convert command: the document made plain, its styles inlined, its
// shapes turned into paths, its transforms and groups flattened.
#include "cli/commands.h"
#include "cli/tool_flags.h"
#include "svg/tools/tools.h"

namespace lirk::cli {

// --inline-styles runs the inlining tool with its removal of style elements on.
constexpr bool kRemoveStyleElements = true;

// Scans switches plus the shared file flags, reads the input, runs the optional sanitize and
// style-inlining passes in that order on the text, and finishes with exactly one conversion chosen
// from the flatten choices. --all turns every choice on.
CommandOutcome run_convert_cli(Args args) {
  FileSettings files;
  bool sanitize = false, inline_styles = false, to_plain = false, shapes_to_paths = false;
  bool flatten_transforms = false, flatten_groups = false, all = false;
  auto scanned = scan_with_files(args, files,
                                 {
                                     {"--sanitize", &sanitize},
                                     {"--inline-styles", &inline_styles},
                                     {"--to-plain", &to_plain},
                                     {"--shapes-to-paths", &shapes_to_paths},
                                     {"--flatten-transforms", &flatten_transforms},
                                     {"--flatten-groups", &flatten_groups},
                                     {"--all", &all},
                                 });
  if (!scanned) return std::unexpected(scanned.error());
  auto text = read_input(files);
  if (!text) return std::unexpected(text.error());
  std::string svg = std::move(*text);
  const auto precision = files.precision;
  // Sanitizing runs before inlining, so the inliner sees the sanitized text.
  if (sanitize || all) {
    if (auto r = apply_step(svg, svg::sanitize_svg_core(svg, precision, svg::SanitizeChoices{})); !r) {
      return std::unexpected(r.error());
    }
  }
  if (inline_styles || all) {
    if (auto r = apply_step(svg, with_value_error(svg::inline_styles_svg(svg, precision, kRemoveStyleElements))); !r) {
      return std::unexpected(r.error());
    }
  }
  // With no switch at all, shapes-to-paths alone is on, so a bare convert turns shapes into paths.
  const bool none_given = !(sanitize || inline_styles || to_plain || shapes_to_paths || flatten_transforms ||
                            flatten_groups || all);
  const svg::FlattenChoices flatten{
      .flatten_transforms = flatten_transforms || all,
      .flatten_groups = flatten_groups || all,
      .shapes_to_paths = shapes_to_paths || all || none_given,
      .plain = to_plain || all,
  };
  // These pick a single-purpose tool when just one choice is on: --to-plain alone runs
  // to_plain_svg_core, and --shapes-to-paths alone or no switches runs convert_shapes_svg.
  // --sanitize alone leaves every choice off, so flatten_svg runs with all choices false;
  // --to-plain with --shapes-to-paths also goes to flatten_svg.
  const bool only_plain = flatten.plain && !flatten.shapes_to_paths && !flatten.flatten_transforms &&
                          !flatten.flatten_groups;
  const bool only_shapes = flatten.shapes_to_paths && !flatten.plain && !flatten.flatten_transforms &&
                           !flatten.flatten_groups;
  CommandOutcome result = only_plain    ? svg::to_plain_svg_core(svg, precision)
                          : only_shapes ? with_value_error(svg::convert_shapes_svg(svg, precision))
                                        : with_value_error(svg::flatten_svg(svg, precision, flatten));
  // A failed conversion returns before anything is written.
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), files.output);
}

}  // namespace lirk::cli
