// Python wrappers of the reports functions.
#include "module/binding.h"

namespace lirk::py {

std::span<PyMethodDef> report_functions() { return {}; }

}  // namespace lirk::py
