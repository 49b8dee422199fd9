// Stand-ins for the plugin handlers whose families are not built yet: each
// accepts its request and changes nothing. Whoever lands a family deletes its
// stand-ins here and defines the handlers in the family's own file.
#include "svg/plugins.h"

namespace lirk::svg::handlers {

// Transforms and path data.
bool convert_transform(XmlElement&, const PluginArgs&) { return false; }
bool convert_path_data(XmlElement&, const PluginArgs&) { return false; }

// Style sheets.
bool inline_styles(XmlElement&, const PluginArgs&) { return false; }

}  // namespace lirk::svg::handlers
