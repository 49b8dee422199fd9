// The module definition and its body, which adds every name in fixed order.
#include "base/version.h"
#include "module/binding.h"

namespace lirk::py {
namespace {

// The function tables in the order in which the module adds them (after
// __version__ and PathData), each table's entries in their own order.
using FunctionTable = std::span<PyMethodDef> (*)();
constexpr FunctionTable kFunctionTables[] = {
    path_functions, geometry_functions, measure_functions,    svg_functions, report_functions,
    tool_functions, trace_functions,    centerline_functions, cli_functions,
};

// Appends `name` to __all__ (made on first use), then sets the attribute.
// Steals the reference to `value`.
int add_name(PyObject* module, const char* name, PyObject* value) {
  if (!value) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      Py_DECREF(value);
      return -1;
    }
    PyErr_Clear();
    all = PyList_New(0);
    if (!all || PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      Py_DECREF(value);
      return -1;
    }
  }
  if (!PyList_Check(all)) {
    PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    Py_DECREF(all);
    Py_DECREF(value);
    return -1;
  }
  PyObject* key = PyUnicode_FromString(name);
  int rc = key ? PyList_Append(all, key) : -1;
  Py_XDECREF(key);
  Py_DECREF(all);
  if (rc == 0) rc = PyObject_SetAttrString(module, name, value);
  Py_DECREF(value);
  return rc;
}

int module_exec(PyObject* module) {
  try {
    prepare_thread();
    if (add_name(module, "__version__", PyUnicode_FromString(LIRK_VERSION)) < 0) return -1;
    PyObject* type = make_pathdata_type(module);
    if (type) {
      if (add_name(module, "PathData", type) < 0) return -1;
    } else if (PyErr_Occurred()) {
      return -1;
    }
    PyObject* module_name = PyModule_GetNameObject(module);
    if (!module_name) return -1;
    for (auto table : kFunctionTables) {
      for (PyMethodDef& def : table()) {
        if (add_name(module, def.ml_name, PyCFunction_NewEx(&def, nullptr, module_name)) < 0) {
          Py_DECREF(module_name);
          return -1;
        }
      }
    }
    Py_DECREF(module_name);
    return 0;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return -1;
  }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_lirk", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace lirk::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lirk(void) {
  return PyModuleDef_Init(&lirk::py::module_def);
}
