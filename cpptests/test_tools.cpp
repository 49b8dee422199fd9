// The plugin lists and parameters the document tools hand the optimizer.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "svg/tools/tools.h"

using namespace lirk;
using namespace lirk::svg;

namespace {

// "name" per request, "name{params}" when the params are not {}.
std::string describe(const OptimizeOptionsCore& o) {
  // Joins the plugins into one space-separated line, so a whole list, its order included, is
  // checked by a single string comparison.
  std::string out;
  for (const PluginSpecCore& p : o.plugins) {
    if (!out.empty()) out += ' ';
    out += p.name;
    // Params equal to an empty object are left out; other params follow the name with no space, as
    // in removeAttrs{"attrs":"style"}.
    if (!(p.params == json::JsonValue::object())) out += json::to_compact(p.params);
  }
  return out;
}

// Every tool shares these settings: preset "none", no multipass, no pretty printing or final
// newline, no eol or data URI form, and nothing disabled. Only the precision passes through as
// given.
void expect_tool_defaults(const OptimizeOptionsCore& o, std::optional<std::uint64_t> precision) {
  EXPECT_EQ(o.preset, "none");
  EXPECT_EQ(o.float_precision, precision);
  EXPECT_FALSE(o.multipass);
  EXPECT_FALSE(o.pretty);
  EXPECT_FALSE(o.final_newline);
  EXPECT_FALSE(o.eol.has_value());
  EXPECT_FALSE(o.datauri.has_value());
  EXPECT_TRUE(o.disabled.empty());
}

TEST(ToolPresets, Sanitize) {
  // Every sanitize list ends with these five plugins, whatever the choices.
  const std::string tail = "removeEventAttributes cleanupAttrs removeEmptyAttrs removeEmptyContainers sortAttrs";
  const std::string links = R"(removeUnsafeLinks{"allowDataImages":true,"removeExternal":false})";
  // With empty choices the link plugin keeps data images and external references: allowDataImages
  // is true and removeExternal is false.
  OptimizeOptionsCore o = sanitize_options(std::nullopt, {});
  expect_tool_defaults(o, std::nullopt);
  EXPECT_EQ(describe(o), "removeComments removeScripts removeScriptElement " + links + " " + tail);

  // The two link choices reach removeUnsafeLinks with their sense kept, so remove_external_refs
  // true gives removeExternal true.
  o = sanitize_options(3, {.remove_external_refs = true, .allow_data_images = false});
  expect_tool_defaults(o, 3);
  EXPECT_EQ(describe(o),
            "removeComments removeScripts removeScriptElement "
            R"(removeUnsafeLinks{"allowDataImages":false,"removeExternal":true} )" +
                tail);

  // Removing styles adds two plugins: removeStyleElement just before the link plugin, and
  // removeAttrs for style after the shared tail.
  o = sanitize_options(std::nullopt, {.remove_styles = true});
  EXPECT_EQ(describe(o), "removeComments removeScripts removeScriptElement removeStyleElement " + links + " " + tail +
                             R"( removeAttrs{"attrs":"style"})");

  o = sanitize_options(std::nullopt, {.remove_raster_images = true});
  EXPECT_EQ(describe(o), "removeComments removeScripts removeScriptElement removeRasterImages " + links + " " + tail);

  // With both choices set, removeRasterImages comes before removeStyleElement. A precision of 0 is
  // taken as a value.
  o = sanitize_options(0, {.remove_styles = true, .remove_raster_images = true});
  EXPECT_EQ(describe(o), "removeComments removeScripts removeScriptElement removeRasterImages removeStyleElement " +
                             links + " " + tail + R"( removeAttrs{"attrs":"style"})");
}

TEST(ToolPresets, Flatten) {
  auto list = [](FlattenChoices c) { return describe(flatten_options(std::nullopt, c)); };
  // By default the first three choices are on and the fourth is off. The plugins come in this
  // fixed order, which is not the order of the fields.
  EXPECT_EQ(list({}), "convertShapeToPath convertTransform collapseGroups removeEmptyContainers sortAttrs");
  EXPECT_EQ(list({false, false, false, false}), "removeEmptyContainers sortAttrs");
  // The fourth choice on its own puts the four cleanup plugins in front of the closing two.
  EXPECT_EQ(list({false, false, false, true}),
            "removeComments removeMetadata removeEditorsNSData cleanupAttrs removeEmptyContainers sortAttrs");
  EXPECT_EQ(list({true, true, true, true}),
            "removeComments removeMetadata removeEditorsNSData cleanupAttrs convertShapeToPath convertTransform "
            "collapseGroups removeEmptyContainers sortAttrs");
  // Designated fields leave the fourth choice off, so only collapseGroups is added here.
  EXPECT_EQ(list({.flatten_transforms = false, .flatten_groups = true, .shapes_to_paths = false}),
            "collapseGroups removeEmptyContainers sortAttrs");
  expect_tool_defaults(flatten_options(7, {}), 7);
}

TEST(ToolPresets, PlainShapesAndStyles) {
  // The plain list is the same as the flatten list with only its fourth choice set.
  EXPECT_EQ(describe(plain_options(std::nullopt)),
            "removeComments removeMetadata removeEditorsNSData cleanupAttrs removeEmptyContainers sortAttrs");
  expect_tool_defaults(plain_options(2), 2);
  EXPECT_EQ(describe(convert_shapes_options(std::nullopt)), "convertShapeToPath sortAttrs");
  expect_tool_defaults(convert_shapes_options(1), 1);
  // The boolean becomes the removeStyleElement param of inlineStyles; the rest of the list is
  // fixed.
  EXPECT_EQ(
      describe(inline_styles_options(std::nullopt, true)),
      R"(inlineStyles{"removeStyleElement":true} convertStyleToAttrs cleanupAttrs removeEmptyContainers sortAttrs)");
  EXPECT_EQ(
      describe(inline_styles_options(5, false)),
      R"(inlineStyles{"removeStyleElement":false} convertStyleToAttrs cleanupAttrs removeEmptyContainers sortAttrs)");
  expect_tool_defaults(inline_styles_options(5, false), 5);
}

}  // namespace
