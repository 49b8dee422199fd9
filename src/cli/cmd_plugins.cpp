// The plugins command: the optimizer's plugin names.
#include "cli/commands.h"
#include "svg/optimizer/optimizer.h"

namespace lirk::cli {

std::string plugin_list_text() {
  std::string out;
  for (std::string_view name : svg::builtin_plugins()) {
    if (!out.empty()) out += '\n';
    out += name;
    out += "\tplugin";
  }
  return out;
}

CommandOutcome run_plugins_cli(Args) { return plugin_list_text(); }

}  // namespace lirk::cli
