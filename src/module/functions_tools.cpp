// Python wrappers of the tools functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> tool_functions() { return {}; }

}  // namespace lirk::py
