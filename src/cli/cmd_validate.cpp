// The validate command: the validation report printed as JSON or as a short
// text report; the exit code says whether the document is valid.
#include "cli/args.h"
#include "cli/commands.h"
#include "svg/reports/reports.h"

namespace lirk::cli {

// The report's "valid" member decides the outcome: a missing member or one that is not a bool
// counts as invalid, and the caller turns this flag into the exit code whether or not --output is
// given.
Result<ValidateOutcome> run_validate_cli(Args args) {
  std::optional<std::string> input, output;
  bool strict = false, as_json = false, compact = false;
  const Flag flags[] = {
      {"--input", &input, "-i"}, {"--output", &output, "-o"}, {"--strict", &strict},
      {"--json", &as_json},      {"--compact", &compact},
  };
  if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
  if (!input) return fail("--input is required");
  const json::JsonValue report = svg::validate_svg_value(*input, strict);
  const json::JsonValue* valid_member = report.find("valid");
  ValidateOutcome out;
  out.valid = valid_member && valid_member->is_bool() && valid_member->as_bool();
  // --compact is read only in this branch, so without --json it has no effect.
  if (as_json) {
    out.text = json_output_text(report, compact);
  } else {
    // The text form is one verdict line, then one line per issue such as "warning: bad id"; a
    // level that is not a string prints as "issue", and a reason that is not a string leaves just
    // "level: ".
    out.text = out.valid ? "valid" : "invalid";
    const json::JsonValue* issues = report.find("issues");
    if (issues && issues->is_array()) {
      for (const json::JsonValue& issue : issues->as_array()) {
        const json::JsonValue* level = issue.find("level");
        const json::JsonValue* reason = issue.find("reason");
        out.text += '\n';
        out.text += level && level->is_string() ? std::string_view(level->as_string()) : std::string_view("issue");
        out.text += ": ";
        if (reason && reason->is_string()) out.text += reason->as_string();
      }
    }
  }
  // The text is swapped for what write_file_or_return gives back, while valid stays as computed
  // above.
  auto written = write_file_or_return(std::move(out.text), output);
  if (!written) return std::unexpected(written.error());
  out.text = std::move(*written);
  return out;
}

}  // namespace lirk::cli
