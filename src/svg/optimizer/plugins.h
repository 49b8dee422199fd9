// The optimizer's plugin table and the handlers it dispatches to.
//
// The table is the one source of the plugin names: dispatch, the list that
// builtin_plugins gives and the plugin list text of the command line all come
// from it. Each row names the handlers that do its work on the tree (one, or
// two run in order), or says that the work is done on the text, or that the
// name has no effect.
//
// Handlers live in one file per family in svg/optimizer, each named
// plugins_<family>: element_removal, attributes (removal and ordering),
// transforms (and path data), styles, shapes, values (numbers and colours),
// and the structural family in three: containers, ids and merge_paths. A
// handler changes the tree in place, never fails, and
// returns whether it changed anything (the driver repeats the handlers
// marked repeated while they do).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "json/json.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// What a handler gets besides the root: the request's parameters, the
// precision (float_precision, or 4 when absent) and float_precision itself.
struct PluginArgs {
  const json::JsonValue& params;
  std::uint64_t precision = 4;
  std::optional<std::uint64_t> float_precision;
};

using PluginHandler = bool (*)(XmlElement& root, const PluginArgs& args);

enum class PluginWork : std::uint8_t {
  kTree,        // the handlers below run on the tree
  kTextLevel,   // removals on the input text before reading
  kTextFilter,  // a filter on the written text
  kNoEffect,    // accepted, does nothing
};

// What the driver may take from a handler's answer, so that it can leave out
// a run that would change nothing.
enum class HandlerReport : std::uint8_t {
  kLoose,     // it may change the tree without saying so
  kComplete,  // it reports every change it makes
  // It reports every change, reads the tree alone (not its arguments), and a
  // run that changed nothing leaves the tree as a second run would: until
  // another handler may have changed the tree, running it again does nothing.
  kSettling,
};

struct PluginEntry {
  std::string_view name;
  PluginWork work = PluginWork::kNoEffect;
  PluginHandler first = nullptr;
  PluginHandler then = nullptr;
  bool repeated = false;
  HandlerReport first_report = HandlerReport::kLoose;
  HandlerReport then_report = HandlerReport::kLoose;
};

// The 57 rows: the default preset's 34 in running order, then the 23 extra names.
std::span<const PluginEntry> plugin_table();
inline constexpr std::size_t kDefaultPresetCount = 34;
inline constexpr std::size_t kPluginCount = 57;

// The row of a name (exact, case-sensitive), or null.
const PluginEntry* find_plugin(std::string_view name);

namespace handlers {

// Root handlers (the driver's own).
bool remove_view_box(XmlElement& root, const PluginArgs& args);
bool remove_dimensions(XmlElement& root, const PluginArgs& args);
bool add_attributes_to_svg_element(XmlElement& root, const PluginArgs& args);
bool add_classes_to_svg_element(XmlElement& root, const PluginArgs& args);

// Element removal.
bool remove_metadata(XmlElement& root, const PluginArgs& args);
bool remove_desc(XmlElement& root, const PluginArgs& args);
bool remove_title(XmlElement& root, const PluginArgs& args);
bool remove_script_element(XmlElement& root, const PluginArgs& args);
bool remove_style_element(XmlElement& root, const PluginArgs& args);
bool remove_raster_images(XmlElement& root, const PluginArgs& args);
bool remove_hidden_elems(XmlElement& root, const PluginArgs& args);
bool remove_empty_text(XmlElement& root, const PluginArgs& args);
bool remove_editors_ns_elements(XmlElement& root, const PluginArgs& args);
bool remove_elements_by_attr(XmlElement& root, const PluginArgs& args);
bool remove_unsafe_links(XmlElement& root, const PluginArgs& args);

// Attribute removal and ordering.
bool cleanup_attrs(XmlElement& root, const PluginArgs& args);
bool remove_empty_attrs(XmlElement& root, const PluginArgs& args);
bool remove_attrs(XmlElement& root, const PluginArgs& args);
bool remove_event_attributes(XmlElement& root, const PluginArgs& args);
bool remove_xlink(XmlElement& root, const PluginArgs& args);
bool remove_unknowns_and_defaults(XmlElement& root, const PluginArgs& args);
bool remove_non_inheritable_group_attrs(XmlElement& root, const PluginArgs& args);
bool remove_useless_stroke_and_fill(XmlElement& root, const PluginArgs& args);
bool cleanup_enable_background(XmlElement& root, const PluginArgs& args);
bool remove_editors_ns_attributes(XmlElement& root, const PluginArgs& args);
bool sort_attrs(XmlElement& root, const PluginArgs& args);

// Structure.
bool collapse_groups(XmlElement& root, const PluginArgs& args);
bool remove_useless_defs(XmlElement& root, const PluginArgs& args);
bool remove_empty_containers(XmlElement& root, const PluginArgs& args);
bool merge_paths(XmlElement& root, const PluginArgs& args);
bool sort_defs_children(XmlElement& root, const PluginArgs& args);
bool cleanup_ids(XmlElement& root, const PluginArgs& args);
bool prefix_ids(XmlElement& root, const PluginArgs& args);

// Transforms and path data.
bool convert_transform(XmlElement& root, const PluginArgs& args);
bool convert_path_data(XmlElement& root, const PluginArgs& args);

// Style sheets.
bool inline_styles(XmlElement& root, const PluginArgs& args);

// Shapes: the root step (turn_into_path, svg/optimizer/plugins_shapes.h), then
// the descendants.
bool convert_shape_to_path(XmlElement& root, const PluginArgs& args);

// Value rewriting.
bool cleanup_numeric_values(XmlElement& root, const PluginArgs& args);
bool convert_colors(XmlElement& root, const PluginArgs& args);
bool convert_style_to_attrs(XmlElement& root, const PluginArgs& args);
bool merge_styles(XmlElement& root, const PluginArgs& args);

}  // namespace handlers
}  // namespace lirk::svg
