// Stand-ins for the plugin handlers whose families are not built yet: each
// accepts its request and changes nothing. Whoever lands a family deletes its
// stand-ins here and defines the handlers in the family's own file.
#include "svg/plugins.h"

namespace lirk::svg::handlers {

// Element removal.
bool remove_metadata(XmlElement&, const PluginArgs&) { return false; }
bool remove_desc(XmlElement&, const PluginArgs&) { return false; }
bool remove_title(XmlElement&, const PluginArgs&) { return false; }
bool remove_script_element(XmlElement&, const PluginArgs&) { return false; }
bool remove_style_element(XmlElement&, const PluginArgs&) { return false; }
bool remove_raster_images(XmlElement&, const PluginArgs&) { return false; }
bool remove_hidden_elems(XmlElement&, const PluginArgs&) { return false; }
bool remove_empty_text(XmlElement&, const PluginArgs&) { return false; }
bool remove_editors_ns_elements(XmlElement&, const PluginArgs&) { return false; }
bool remove_elements_by_attr(XmlElement&, const PluginArgs&) { return false; }
bool remove_unsafe_links(XmlElement&, const PluginArgs&) { return false; }

// Attribute removal and ordering.
bool cleanup_attrs(XmlElement&, const PluginArgs&) { return false; }
bool remove_empty_attrs(XmlElement&, const PluginArgs&) { return false; }
bool remove_attrs(XmlElement&, const PluginArgs&) { return false; }
bool remove_event_attributes(XmlElement&, const PluginArgs&) { return false; }
bool remove_xlink(XmlElement&, const PluginArgs&) { return false; }
bool remove_unknowns_and_defaults(XmlElement&, const PluginArgs&) { return false; }
bool remove_non_inheritable_group_attrs(XmlElement&, const PluginArgs&) { return false; }
bool remove_useless_stroke_and_fill(XmlElement&, const PluginArgs&) { return false; }
bool cleanup_enable_background(XmlElement&, const PluginArgs&) { return false; }
bool remove_editors_ns_attributes(XmlElement&, const PluginArgs&) { return false; }
bool sort_attrs(XmlElement&, const PluginArgs&) { return false; }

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

// Shapes: the root step (turn_into_path), then the descendants.
bool convert_shape_to_path(XmlElement&, const PluginArgs&) { return false; }

// Value rewriting.
bool cleanup_numeric_values(XmlElement&, const PluginArgs&) { return false; }
bool convert_colors(XmlElement&, const PluginArgs&) { return false; }
bool convert_style_to_attrs(XmlElement&, const PluginArgs&) { return false; }
bool merge_styles(XmlElement&, const PluginArgs&) { return false; }

}  // namespace lirk::svg::handlers
