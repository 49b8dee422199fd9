// The info command: the document report printed as JSON.
#include "cli/args.h"
#include "cli/commands.h"
#include "svg/reports/reports.h"

namespace lirk::cli {

// Fails when --input is missing; otherwise builds the info report and writes it as JSON, compact
// with --compact.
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
  // The report carries a failure as a string error member, and that member becomes the command's
  // failure; an error member of any other type is left in the output.
  if (const json::JsonValue* error = report.find("error"); error && error->is_string()) {
    return fail(error->as_string());
  }
  return write_file_or_return(json_output_text(report, compact), output);
}

}  // namespace lirk::cli
