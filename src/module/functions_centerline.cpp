// Python wrappers of the centerline functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> centerline_functions() { return {}; }

}  // namespace lirk::py
