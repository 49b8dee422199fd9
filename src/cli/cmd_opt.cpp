// The opt command: a document run through the optimizer, with the --lirk
// optimizer flags.
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/lirk_options.h"
#include "svg/optimizer/optimizer.h"

namespace lirk::cli {

CommandOutcome run_opt_cli(Args args) {
  std::optional<std::string> input, output;
  LirkCliState state;
  const Flag flags[] = {
      {"--input", &input, "-i"},
      {"--output", &output, "-o"},
  };
  // Arguments outside the two rows are offered to parse_common_lirk_options, which records the
  // optimizer flags in state.
  auto scanned = scan_flags(
      args, flags, [&](ArgCursor& cur, const std::string& arg) { return parse_common_lirk_options(cur, arg, state); });
  if (!scanned) return std::unexpected(scanned.error());
  // Listing plugins returns before --input is checked, so it needs no input file.
  if (state.list_plugins) return plugin_list_text();
  if (!input) return fail("--input is required");
  auto text = read_file(*input);
  if (!text) return std::unexpected(text.error());
  // state.options() turns the collected flags into the optimizer options, and the optimized text
  // is written unchanged.
  auto result = svg::optimize_svg_core(*text, state.options());
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), output);
}

}  // namespace lirk::cli
