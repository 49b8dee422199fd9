/*
 * Turns the shared optimizer flags into LirkCliState: the calling command's scanner hands over
 * each flag it does not know, parse_common_lirk_options handles that one flag and takes any value
 * from the cursor, and --lirk-plugin values are split by parse_plugin_spec_cli. Text flags
 * overwrite their field, so the last one given wins, while --lirk-plugin and --lirk-disable
 * append, keeping their order on the command line.
 */
#include "cli/lirk_options.h"

#include "base/number.h"
#include "json/json.h"

namespace lirk::cli {

Result<svg::PluginSpecCore> parse_plugin_spec_cli(std::string_view text) {
  // The split is at the first colon, so the JSON may hold colons: "prefixIds:{\"delim\":\":\"}"
  // gives the name prefixIds and a one-member object.
  const std::size_t colon = text.find(':');
  // A bare name gets an empty object as its params.
  if (colon == std::string_view::npos) return svg::PluginSpecCore{std::string(text), json::JsonValue::object()};
  std::string name(text.substr(0, colon));
  auto params = json::parse(text.substr(colon + 1));
  if (!params) return fail(cat("Invalid JSON params for plugin ", name, ": ", params.error().message));
  if (!params->is_object()) return fail(cat("Plugin params for ", name, " must be a JSON object"));
  return svg::PluginSpecCore{std::move(name), std::move(*params)};
}

Result<void> parse_common_lirk_options(ArgCursor& cur, std::string_view flag, LirkCliState& s) {
  svg::OptimizeOptionsCore& o = s.optimizer;
  // Value flags: the value is read, converted and stored by `put`.
  auto with_value = [&](auto put) -> Result<void> {
    auto v = cur.value(flag);
    if (!v) return std::unexpected(v.error());
    return put(std::move(*v));
  };
  auto text = [&](auto& out) {
    return with_value([&](std::string v) -> Result<void> {
      out = std::move(v);
      return {};
    });
  };
  // Integer flags read through cur.integer, which reports a malformed value itself.
  auto count = [&](auto& out) -> Result<void> {
    auto v = cur.integer(flag);
    if (!v) return std::unexpected(v.error());
    out = *v;
    return {};
  };
  if (flag == "--lirk") {
    s.run_optimizer = true;
  } else if (flag == "--lirk-order") {
    return text(s.order);
  } else if (flag == "--lirk-preset") {
    return text(o.preset);
  } else if (flag == "--lirk-plugin") {
    return with_value([&](std::string v) -> Result<void> {
      auto spec = parse_plugin_spec_cli(v);
      if (!spec) return std::unexpected(spec.error());
      o.plugins.push_back(std::move(*spec));
      return {};
    });
  } else if (flag == "--lirk-disable") {
    return with_value([&](std::string v) -> Result<void> {
      o.disabled.push_back(std::move(v));
      return {};
    });
  } else if (flag == "--lirk-precision") {
    // The value is stored first, then bounded by check_decimals, whose error is returned as the
    // flag's result.
    if (auto r = count(o.float_precision); !r) return r;
    return check_decimals(*o.float_precision, flag);
  } else if (flag == "--lirk-multipass") {
    // Switch flags take no value; repeating one changes nothing.
    o.multipass = true;
  } else if (flag == "--lirk-pretty") {
    o.pretty = true;
  } else if (flag == "--lirk-indent") {
    return count(o.indent);
  } else if (flag == "--lirk-eol") {
    return text(o.eol);
  } else if (flag == "--lirk-final-newline") {
    o.final_newline = true;
  } else if (flag == "--lirk-datauri") {
    return text(o.datauri);
  } else if (flag == "--lirk-list-plugins") {
    s.list_plugins = true;
  } else if (flag == "--lirk-config") {
    // The value is read and dropped: no file is opened.
    return with_value([](std::string) -> Result<void> { return {}; });
  } else {
    // Any flag outside the --lirk family fails as an unknown option.
    return std::unexpected(unknown_option(flag));
  }
  return {};
}

}  // namespace lirk::cli
