// The command handlers of the command line and what they return.
//
// Each handler gets the arguments after its command word, scans them with the
// scanner of cli/args.h and returns its output text or the text of its first
// failure (a LirkError, written to standard error unchanged). cli_run is their
// only caller; it turns the outcome into the exit code and the two texts.
//
// Each handler lives in its command's own file, cli/cmd_<command>.cpp (listed
// in cli/sources.cmake); what several commands share has a file of its own:
// the --lirk optimizer flags (cli/lirk_options.h), the byte scans for d
// attributes and markup (cli/markup_scan.h) and the flags and steps of the
// document tools (cli/tool_flags.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace lirk::cli {

// Output text, or the error text of the first failure.
using CommandOutcome = Result<std::string>;

// The outcome of validate: its output text and whether the document is valid.
struct ValidateOutcome {
  std::string text;
  bool valid = false;
};

using Args = std::span<const std::string>;

CommandOutcome run_path_cli(Args args);
CommandOutcome run_opt_cli(Args args);
CommandOutcome run_trace_cli(Args args);
CommandOutcome run_trace2_cli(Args args);
CommandOutcome run_center_cli(Args args);
CommandOutcome run_info_cli(Args args);
Result<ValidateOutcome> run_validate_cli(Args args);
CommandOutcome run_measure_cli(Args args);
CommandOutcome run_sanitize_cli(Args args);
CommandOutcome run_viewbox_cli(Args args);
CommandOutcome run_convert_cli(Args args);
// The plugins command: the plugin list; its arguments are not looked at.
CommandOutcome run_plugins_cli(Args args);

// The optimizer's plugin names, one "{name}\tplugin" line each, joined by line
// feeds: the plugins command's text, which --lirk-list-plugins prints too.
std::string plugin_list_text();

// A value error of a shared operation, written as the command line shows it:
// "ValueError: {message}".
inline LirkError value_error_text(const ValueErrorCore& e) { return LirkError(cat(e.kind, ": ", e.message)); }

// A ValueResult as a command's Result, its failure written as above.
template <class T>
Result<T> with_value_error(ValueResult<T>&& r) {
  if (!r) return std::unexpected(value_error_text(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace lirk::cli
