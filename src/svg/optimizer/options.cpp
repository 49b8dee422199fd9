// Reading the optimizer's options record and plugin requests from JSON.
#include "svg/optimizer/options.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace lirk::svg {

using json::store;

Result<PluginSpecCore> read_plugin_spec(const json::JsonValue& value) {
  PluginSpecCore spec;
  const std::array<json::Field, 2> fields{{
      {"name", [&](const json::JsonValue& v) { return store(json::read_string(v), spec.name); }, json::kRequired},
      {"params",
       [&](const json::JsonValue& v) -> Result<void> {
         spec.params = v;
         return {};
       }},
  }};
  if (auto r = json::read_record(value, "PluginSpecCore", fields); !r) return std::unexpected(r.error());
  return spec;
}

// Sorts pointers to the members by key with a stable sort, so members that share a key keep their
// input order. The names in the result are views of the keys held in `params`, so `params` must
// outlive the result.
std::vector<std::pair<std::string_view, std::string>> attribute_params(const json::JsonValue& params) {
  std::vector<std::pair<std::string_view, std::string>> out;
  if (!params.is_object()) return out;
  std::vector<const json::Member*> members;
  for (const json::Member& m : params.as_object()) members.push_back(&m);
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Skips each member whose successor has the same key, so only the last of a run survives. For
    // {"b":1,"a":"x","b":2} the sorted order is a, b(1), b(2), and the output is a→"x", b→"2".
    if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
    const json::JsonValue& v = members[i]->value;
    out.emplace_back(members[i]->key, v.is_string() ? v.as_string() : json::to_compact(v));
  }
  return out;
}

Result<OptimizeOptionsCore> read_optimize_options(const json::JsonValue& value) {
  OptimizeOptionsCore o;
  // Each helper returns a reader bound by reference to one member of `o`, which lives until the
  // function returns.
  auto optional_text = [](std::optional<std::string>& out) {
    return
        [&out](const json::JsonValue& v) { return store(json::read_optional<std::string>(v, json::read_string), out); };
  };
  auto flag = [](bool& out) { return [&out](const json::JsonValue& v) { return store(json::read_bool(v), out); }; };
  const std::array<json::Field, 10> fields{{
      {"preset", [&](const json::JsonValue& v) { return store(json::read_string(v), o.preset); }},
      {"plugins",
       [&](const json::JsonValue& v) {
         return store(json::read_list<PluginSpecCore>(v, read_plugin_spec), o.plugins);
       }},
      {"disabled", [&](const json::JsonValue& v) { return store(json::read_string_list(v), o.disabled); }},
      {"float_precision",
       [&](const json::JsonValue& v) {
         // Any count is accepted here; optimize_svg_core checks it with check_decimals before a
         // pass runs.
         return store(json::read_optional<std::uint64_t>(v, json::read_count), o.float_precision);
       }},
      {"multipass", flag(o.multipass)},
      {"pretty", flag(o.pretty)},
      {"indent", [&](const json::JsonValue& v) { return store(json::read_count(v), o.indent); }},
      {"eol", optional_text(o.eol)},
      {"final_newline", flag(o.final_newline)},
      {"datauri", optional_text(o.datauri)},
  }};
  // Fields the input leaves out keep the defaults declared in OptimizeOptionsCore.
  if (auto r = json::read_record(value, "OptimizeOptionsCore", fields); !r) return std::unexpected(r.error());
  return o;
}

Result<OptimizeOptionsCore> parse_optimize_options(std::optional<std::string_view> text) {
  // Absent or blank text gives the defaults without calling the JSON parser.
  if (!text || trim_unicode(*text).empty()) return OptimizeOptionsCore{};
  // Syntax faults and record faults both get the same prefix, so a caller sees one kind of
  // message.
  auto wrap = [](const LirkError& e) { return LirkError(cat("Invalid optimizer options JSON: ", e.message)); };
  auto value = json::parse(*text);
  if (!value) return std::unexpected(wrap(value.error()));
  auto options = read_optimize_options(*value);
  if (!options) return std::unexpected(wrap(options.error()));
  return options;
}

}  // namespace lirk::svg
