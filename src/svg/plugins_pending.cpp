// Stand-ins for the plugin handlers whose families are not built yet: each
// accepts its request and changes nothing. Whoever lands a family deletes its
// stand-ins here and defines the handlers in the family's own file.
#include "svg/plugins.h"

namespace lirk::svg::handlers {}  // namespace lirk::svg::handlers
