// The optimizer flags shared by the path and opt commands (--lirk and the
// --lirk- family) and the state they fill (the plugin list that
// --lirk-list-plugins asks for is in cli/commands.h).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/args.h"
#include "svg/optimizer/options.h"

namespace lirk::cli {

struct LirkCliState {
  // The optimizer's ten fields, stored unchanged (precision uncapped).
  svg::OptimizeOptionsCore optimizer;
  std::string order = "after";  // when the path command runs the optimizer
  bool run_optimizer = false;   // --lirk; only the path command reads it
  bool list_plugins = false;    // --lirk-list-plugins

  // A copy of the optimizer's fields.
  svg::OptimizeOptionsCore options() const { return optimizer; }
};

// Applies one flag that the calling command does not know itself, taking its
// value from the cursor. Anything that is no --lirk flag is "unknown option {}".
Result<void> parse_common_lirk_options(ArgCursor& cursor, std::string_view flag, LirkCliState& state);

// The value of --lirk-plugin: NAME, or NAME:JSON with a JSON object.
Result<svg::PluginSpecCore> parse_plugin_spec_cli(std::string_view text);

}  // namespace lirk::cli
