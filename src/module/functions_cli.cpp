// Python wrappers of the cli functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> cli_functions() { return {}; }

}  // namespace lirk::py
