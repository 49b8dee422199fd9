// The sanitize, viewbox and convert commands: the document tools on one file.
#include "base/number.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "svg/tools/tools.h"
#include "svg/tools/viewbox.h"

namespace lirk::cli {
namespace {

// The input and output files and the precision that all three share.
struct FileSettings {
  // A missing input makes read_input fail, and output is handed to write_file_or_return as given.
  std::optional<std::string> input, output;
  // precision stays empty unless given; when given, it must pass check_decimals in
  // scan_with_files.
  std::optional<std::uint64_t> precision;
};

// The scan with the shared rows in front of the command's own.
Result<void> scan_with_files(Args args, FileSettings& files, std::vector<Flag> own) {
  // The shared rows come first and the command's own rows are moved in after them, so every table
  // starts with input, output and precision.
  std::vector<Flag> flags{
      {"--input", &files.input, "-i"},
      {"--output", &files.output, "-o"},
      {"--precision", &files.precision},
  };
  for (Flag& f : own) flags.push_back(std::move(f));
  if (auto r = scan_flags(args, flags); !r) return r;
  // Precision is range-checked only when given, and only after the scan has succeeded.
  if (files.precision) return check_decimals(*files.precision, "--precision");
  return {};
}

Result<std::string> read_input(const FileSettings& files) {
  // A missing --input fails here, after all flags are scanned, so flag errors are reported first.
  if (!files.input) return fail("--input is required");
  return read_file(*files.input);
}

// One step of a command: the text becomes the step's result.
Result<void> apply(std::string& svg, Result<std::string>&& step) {
  // On failure svg keeps its earlier text; on success it is replaced, which lets the steps chain
  // on one string.
  if (!step) return std::unexpected(step.error());
  svg = std::move(*step);
  return {};
}

}  // namespace

// Same flow as the standalone sanitize command: data images stay allowed unless
// --disallow-data-images is given, and precision passes through as scanned.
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
  choices.allow_data_images = !disallow_data_images;
  auto text = read_input(files);
  if (!text) return std::unexpected(text.error());
  auto result = svg::sanitize_svg_core(*text, files.precision, choices);
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), files.output);
}

// --fit-content wins over --set when both are given; --width and --height then resize the fitted
// or set text.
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
  auto text = read_input(files);
  if (!text) return std::unexpected(text.error());
  std::string svg = std::move(*text);
  if (fit_content) {
    auto fitted = svg::fit_viewbox_svg(svg, padding, files.precision, remove_dimensions);
    if (auto r = apply(svg, with_value_error(std::move(fitted))); !r) {
      return std::unexpected(r.error());
    }
  } else if (set) {
    if (auto r = apply(svg, svg::set_viewbox_svg_core(svg, *set, files.precision, remove_dimensions)); !r) {
      return std::unexpected(r.error());
    }
  } else if (remove_dimensions) {
    // --remove-dimensions alone is refused, since only the fit and set calls take it.
    return fail("--remove-dimensions requires --set or --fit-content");
  }
  // At least one action is needed. Width alone or height alone is enough and passes straight to
  // resize_svg.
  if (!fit_content && !set && !width && !height) return fail("Provide --set, --fit-content, --width, or --height");
  if (width || height) {
    if (auto r = apply(svg, with_value_error(svg::resize_svg(svg, width, height))); !r) {
      return std::unexpected(r.error());
    }
  }
  return write_file_or_return(std::move(svg), files.output);
}

// The steps run in a fixed order: sanitize, then inline styles, then one flatten-family call
// chosen from the remaining flags. --all turns every step on.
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
  if (sanitize || all) {
    // Sanitizing here uses default SanitizeChoices, not the sanitize command's switches.
    if (auto r = apply(svg, svg::sanitize_svg_core(svg, precision, svg::SanitizeChoices{})); !r) {
      return std::unexpected(r.error());
    }
  }
  if (inline_styles || all) {
    if (auto r = apply(svg, with_value_error(svg::inline_styles_svg(svg, precision, true))); !r) {
      return std::unexpected(r.error());
    }
  }
  // With no flag at all, shapes_to_paths is turned on, so a bare convert turns shapes into paths.
  const bool none_given = !(sanitize || inline_styles || to_plain || shapes_to_paths || flatten_transforms ||
                            flatten_groups || all);
  const svg::FlattenChoices flatten{
      .flatten_transforms = flatten_transforms || all,
      .flatten_groups = flatten_groups || all,
      .shapes_to_paths = shapes_to_paths || all || none_given,
      .plain = to_plain || all,
  };
  // A single conversion goes to its own call. Example: --to-plain alone goes to to_plain_svg_core;
  // --to-plain with --shapes-to-paths sets both choices, so neither only flag holds and
  // flatten_svg gets both.
  const bool only_plain = flatten.plain && !flatten.shapes_to_paths && !flatten.flatten_transforms &&
                          !flatten.flatten_groups;
  const bool only_shapes = flatten.shapes_to_paths && !flatten.plain && !flatten.flatten_transforms &&
                           !flatten.flatten_groups;
  // Each branch yields a result of the command's outcome type; the unchanged text is written only
  // through this result.
  CommandOutcome result = only_plain    ? svg::to_plain_svg_core(svg, precision)
                          : only_shapes ? with_value_error(svg::convert_shapes_svg(svg, precision))
                                        : with_value_error(svg::flatten_svg(svg, precision, flatten));
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), files.output);
}

}  // namespace lirk::cli
