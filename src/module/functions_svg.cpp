// Python wrappers of the svg functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> svg_functions() { return {}; }

}  // namespace lirk::py
