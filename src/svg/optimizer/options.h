// The optimizer's options record and one plugin request, with their JSON
// readers, and the reading of a request's parameters as attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/json.h"

namespace lirk::svg {

// One plugin request: a name, matched exactly against the plugin table, and
// its parameters (null when not given; the system's own requests carry {}).
struct PluginSpecCore {
  std::string name;
  json::JsonValue params;
};

// The fields in their declared order, which is also the JSON array form.
struct OptimizeOptionsCore {
  std::string preset = "default";
  std::vector<PluginSpecCore> plugins;
  std::vector<std::string> disabled;
  std::optional<std::uint64_t> float_precision;
  bool multipass = false;
  bool pretty = false;
  std::uint64_t indent = 2;
  std::optional<std::string> eol;
  bool final_newline = false;
  std::optional<std::string> datauri;
};

// The members of a plugin request's parameter object as attribute names and
// values (addAttributesToSVGElement, removeElementsByAttr), in ascending byte
// order of name; of a name given twice the last value counts. Values other
// than strings are written as compact JSON. Empty for anything but an object.
std::vector<std::pair<std::string_view, std::string>> attribute_params(const json::JsonValue& params);

// Reads the record from one JSON object (keys are field names, unknown keys
// ignored) or array (values in field order). Faults carry their position.
Result<OptimizeOptionsCore> read_optimize_options(const json::JsonValue& value);
Result<PluginSpecCore> read_plugin_spec(const json::JsonValue& value);

// The options text of the Python optimizer: absent, empty or white space only
// gives the defaults; anything else is one JSON value read into the record.
// Faults read "Invalid optimizer options JSON: {}".
Result<OptimizeOptionsCore> parse_optimize_options(std::optional<std::string_view> text);

}  // namespace lirk::svg
