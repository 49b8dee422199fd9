// The PathData class.
#include "module/binding.h"

namespace lirk::py {

PyObject* make_pathdata_type(PyObject*) { return nullptr; }

}  // namespace lirk::py
