// The dispatcher: the command table, help and version words, exit codes.
#include "cli/cli.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "base/version.h"
#include "cli/commands.h"
#include "cli/help_texts.h"

namespace lirk::cli {
namespace {

inline constexpr std::string_view kVersionText = "lirk " LIRK_VERSION;
static_assert(kMainHelp.starts_with(kVersionText) && kMainHelp[kVersionText.size()] == '\n');

using TextHandler = CommandOutcome (*)(Args);
using ValidateHandler = Result<ValidateOutcome> (*)(Args);

// One row per command: its word, its alias, the help texts of both spellings
// and its handler. Dispatch and help both read this table.
struct Command {
  std::string_view word;
  std::string_view alias;
  std::string_view help;
  std::string_view alias_help;
  std::variant<TextHandler, ValidateHandler> handler;
};

constexpr Command kCommands[] = {
    {"path", "p", kPathHelp, kPathHelp, run_path_cli},
    {"opt", "o", kOptHelp, kOptHelp, run_opt_cli},
    {"trace", "t", kTraceHelp, kTraceHelp, run_trace_cli},
    {"trace2", "t2", kTrace2Help, kTrace2Help, run_trace2_cli},
    {"center", "c", kCenterHelp, kCenterHelp, run_center_cli},
    {"info", "i", kInfoHelp, kInfoHelp, run_info_cli},
    {"validate", "v", kValidateHelp, kValidateAliasHelp, run_validate_cli},
    {"measure", "m", kMeasureHelp, kMeasureHelp, run_measure_cli},
    {"sanitize", "s", kSanitizeHelp, kSanitizeHelp, run_sanitize_cli},
    {"viewbox", "b", kViewboxHelp, kViewboxHelp, run_viewbox_cli},
    {"convert", "x", kConvertHelp, kConvertHelp, run_convert_cli},
    {"plugins", "l", kPluginsHelp, kPluginsHelp, run_plugins_cli},
};

bool is_help_word(std::string_view a) { return a == "-h" || a == "--help" || a == "help"; }
bool is_version_word(std::string_view a) { return a == "-v" || a == "-V" || a == "--version" || a == "version"; }

CliResult success(std::string text) { return {0, std::move(text), {}}; }
CliResult failure(std::int32_t code, std::string text) { return {code, {}, std::move(text)}; }

inline constexpr std::string_view kOutOfMemory = "memory allocation failed";

CliResult run_command(std::span<const std::string> args) {
  if (args.empty() || is_help_word(args[0])) return success(std::string(kMainHelp));
  const std::string& first = args[0];
  if (is_version_word(first)) return success(std::string(kVersionText));

  const Command* command = nullptr;
  bool by_alias = false;
  for (const Command& c : kCommands) {
    if (first == c.word || first == c.alias) {
      command = &c;
      by_alias = first == c.alias;
      break;
    }
  }
  if (!command) return failure(2, cat("invalid choice: '", first, "'"));

  const Args rest = args.subspan(1);
  for (const std::string& a : rest) {
    if (is_help_word(a)) return success(std::string(by_alias ? command->alias_help : command->help));
  }

  if (const auto* run = std::get_if<ValidateHandler>(&command->handler)) {
    auto outcome = (*run)(rest);
    if (!outcome) return failure(1, std::move(outcome.error().message));
    return {outcome->valid ? 0 : 1, std::move(outcome->text), {}};
  }
  auto outcome = std::get<TextHandler>(command->handler)(rest);
  if (!outcome) return failure(1, std::move(outcome.error().message));
  return success(std::move(*outcome));
}

}  // namespace

CliResult cli_run(std::span<const std::string> args) {
  // Running out of memory is one more way for a command to fail; what the
  // command held is freed by the time the failure is built.
  try {
    return run_command(args);
  } catch (const std::bad_alloc&) {
    return failure(1, std::string(kOutOfMemory));
  } catch (const std::length_error&) {  // a size beyond what a container can hold
    return failure(1, std::string(kOutOfMemory));
  }
}

}  // namespace lirk::cli
