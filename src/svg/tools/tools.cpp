// The fixed plugin lists of the document tools.
#include "svg/tools/tools.h"

#include <array>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "svg/optimizer/optimizer.h"

namespace lirk::svg {
namespace {

// Params default to an empty object, so every plugin gets an object even when it takes no
// settings.
PluginSpecCore plugin(std::string_view name, json::JsonValue params = json::JsonValue::object()) {
  return PluginSpecCore{std::string(name), std::move(params)};
}

// Each name becomes a plugin with empty params, appended in the given order.
void append(std::vector<PluginSpecCore>& list, std::span<const std::string_view> names) {
  for (std::string_view name : names) list.push_back(plugin(name));
}

// Preset "none" means only the listed plugins run, in list order; precision may be empty.
OptimizeOptionsCore tool_options(std::optional<std::uint64_t> precision, std::vector<PluginSpecCore> plugins) {
  OptimizeOptionsCore options;
  options.preset = "none";
  options.plugins = std::move(plugins);
  options.float_precision = precision;
  return options;
}

// The plain group shared by plain conversion and flattening.
constexpr std::array<std::string_view, 4> kPlainGroup = {"removeComments", "removeMetadata", "removeEditorsNSData",
                                                         "cleanupAttrs"};

// This adapts a braced name list to the span overload without building a vector.
void append_names(std::vector<PluginSpecCore>& list, std::initializer_list<std::string_view> names) {
  append(list, std::span<const std::string_view>(names.begin(), names.size()));
}

}  // namespace

// The base list is removeComments, removeScripts, removeScriptElement, removeUnsafeLinks,
// removeEventAttributes, cleanupAttrs, removeEmptyAttrs, removeEmptyContainers, sortAttrs.
OptimizeOptionsCore sanitize_options(std::optional<std::uint64_t> precision, const SanitizeChoices& choices) {
  std::vector<PluginSpecCore> list;
  append_names(list, {"removeComments", "removeScripts", "removeScriptElement"});
  json::JsonValue links = json::JsonValue::object();
  // The link plugin's params mirror the caller's choices. With the defaults, external references
  // are kept and data images are allowed.
  links.set("allowDataImages", json::JsonValue(choices.allow_data_images));
  links.set("removeExternal", json::JsonValue(choices.remove_external_refs));
  list.push_back(plugin("removeUnsafeLinks", std::move(links)));
  append_names(list,
               {"removeEventAttributes", "cleanupAttrs", "removeEmptyAttrs", "removeEmptyContainers", "sortAttrs"});
  // Both insertions go to the fourth place, raster images last, so they end
  // up in front of the style element removal.
  constexpr std::size_t kInsertAt = 3;
  // With both choices set, removeStyleElement is inserted at index 3 and then pushed to 4 by
  // removeRasterImages. The list then starts removeComments, removeScripts, removeScriptElement,
  // removeRasterImages, removeStyleElement, removeUnsafeLinks.
  if (choices.remove_styles) {
    list.insert(list.begin() + kInsertAt, plugin("removeStyleElement"));
    json::JsonValue attrs = json::JsonValue::object();
    attrs.set("attrs", json::JsonValue("style"));
    // removeAttrs is appended after sortAttrs and so runs last, stripping every style attribute.
    list.push_back(plugin("removeAttrs", std::move(attrs)));
  }
  if (choices.remove_raster_images) list.insert(list.begin() + kInsertAt, plugin("removeRasterImages"));
  return tool_options(precision, std::move(list));
}

// With the default choices, the list is convertShapeToPath, convertTransform, collapseGroups,
// removeEmptyContainers, sortAttrs. With all choices off, only the last two remain.
OptimizeOptionsCore flatten_options(std::optional<std::uint64_t> precision, const FlattenChoices& choices) {
  // Shapes become paths before transforms are flattened; groups collapse last.
  std::vector<PluginSpecCore> list;
  if (choices.plain) append(list, kPlainGroup);
  if (choices.shapes_to_paths) append_names(list, {"convertShapeToPath"});
  if (choices.flatten_transforms) append_names(list, {"convertTransform"});
  if (choices.flatten_groups) append_names(list, {"collapseGroups"});
  append_names(list, {"removeEmptyContainers", "sortAttrs"});
  return tool_options(precision, std::move(list));
}

// Six plugins: the four of the plain group, then removeEmptyContainers and sortAttrs.
OptimizeOptionsCore plain_options(std::optional<std::uint64_t> precision) {
  std::vector<PluginSpecCore> list;
  append(list, kPlainGroup);
  append_names(list, {"removeEmptyContainers", "sortAttrs"});
  return tool_options(precision, std::move(list));
}

OptimizeOptionsCore convert_shapes_options(std::optional<std::uint64_t> precision) {
  std::vector<PluginSpecCore> list;
  append_names(list, {"convertShapeToPath", "sortAttrs"});
  return tool_options(precision, std::move(list));
}

// inlineStyles runs first, carrying the choice of whether to drop style elements, followed by four
// cleanup plugins in fixed order.
OptimizeOptionsCore inline_styles_options(std::optional<std::uint64_t> precision, bool remove_style_elements) {
  std::vector<PluginSpecCore> list;
  json::JsonValue params = json::JsonValue::object();
  params.set("removeStyleElement", json::JsonValue(remove_style_elements));
  list.push_back(plugin("inlineStyles", std::move(params)));
  append_names(list, {"convertStyleToAttrs", "cleanupAttrs", "removeEmptyContainers", "sortAttrs"});
  return tool_options(precision, std::move(list));
}

// This returns the optimizer's Result unchanged; sanitize_svg wraps the same call as a value
// error.
Result<std::string> sanitize_svg_core(std::string_view svg, std::optional<std::uint64_t> precision,
                                      const SanitizeChoices& choices) {
  return optimize_svg_core(svg, sanitize_options(precision, choices));
}

ValueResult<std::string> sanitize_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                      const SanitizeChoices& choices) {
  // The error message passes through unchanged; only its type changes.
  return as_value_error(sanitize_svg_core(svg, precision, choices));
}

Result<std::string> to_plain_svg_core(std::string_view svg, std::optional<std::uint64_t> precision) {
  return optimize_svg_core(svg, plain_options(precision));
}

ValueResult<std::string> flatten_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                     const FlattenChoices& choices) {
  return as_value_error(optimize_svg_core(svg, flatten_options(precision, choices)));
}

ValueResult<std::string> convert_shapes_svg(std::string_view svg, std::optional<std::uint64_t> precision) {
  return as_value_error(optimize_svg_core(svg, convert_shapes_options(precision)));
}

ValueResult<std::string> inline_styles_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                           bool remove_style_elements) {
  return as_value_error(optimize_svg_core(svg, inline_styles_options(precision, remove_style_elements)));
}

}  // namespace lirk::svg
