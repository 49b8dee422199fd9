// Stand-ins for the commands that are not built yet. Each one fails with a
// one-line message. Whoever lands a command deletes its stand-in here and
// defines the handler in the command's own file.
#include "cli/commands.h"

namespace lirk::cli {
namespace {

LirkError not_built(std::string_view word) { return LirkError(cat("the ", word, " command is not built yet")); }

}  // namespace

CommandOutcome run_center_cli(Args) { return std::unexpected(not_built("center")); }

}  // namespace lirk::cli
