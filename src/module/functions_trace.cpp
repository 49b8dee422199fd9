// Python wrappers of the trace functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> trace_functions() { return {}; }

}  // namespace lirk::py
