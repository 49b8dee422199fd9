// Stand-ins for the plugin handlers whose families are not built yet: each
// accepts its request and changes nothing. Whoever lands a family deletes its
// stand-ins here and defines the handlers in the family's own file.
#include "svg/plugins.h"

namespace lirk::svg::handlers {

// Structure.
bool collapse_groups(XmlElement&, const PluginArgs&) { return false; }
bool remove_useless_defs(XmlElement&, const PluginArgs&) { return false; }
bool remove_empty_containers(XmlElement&, const PluginArgs&) { return false; }
bool merge_paths(XmlElement&, const PluginArgs&) { return false; }
bool sort_defs_children(XmlElement&, const PluginArgs&) { return false; }
bool cleanup_ids(XmlElement&, const PluginArgs&) { return false; }
bool prefix_ids(XmlElement&, const PluginArgs&) { return false; }

// Transforms and path data.
bool convert_transform(XmlElement&, const PluginArgs&) { return false; }
bool convert_path_data(XmlElement&, const PluginArgs&) { return false; }

// Style sheets.
bool inline_styles(XmlElement&, const PluginArgs&) { return false; }

// Value rewriting.
bool cleanup_numeric_values(XmlElement&, const PluginArgs&) { return false; }
bool convert_colors(XmlElement&, const PluginArgs&) { return false; }
bool convert_style_to_attrs(XmlElement&, const PluginArgs&) { return false; }
bool merge_styles(XmlElement&, const PluginArgs&) { return false; }

}  // namespace lirk::svg::handlers
