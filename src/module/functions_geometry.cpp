// Python wrappers of the geometry functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> geometry_functions() { return {}; }

}  // namespace lirk::py
