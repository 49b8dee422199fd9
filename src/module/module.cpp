// The module definition and its body, which adds every name in fixed order.
#include <cstring>

#include "base/version.h"
#include "module/binding.h"

namespace lirk::py {
namespace {

// The functions in the order in which the module adds them (after
// __version__ and PathData). A name whose wrapper is not in any table is skipped.
constexpr const char* kFunctionOrder[] = {
    "parse_path_json",
    "path_to_absolute",
    "path_to_relative",
    "transform_path",
    "path_to_cubics",
    "translate_2d",
    "scale_2d",
    "rotate_2d",
    "multiply_matrices",
    "transform_2d",
    "matrix_to_3x3",
    "identity",
    "rect_to_path",
    "line_to_path",
    "circle_to_path",
    "ellipse_to_path",
    "polyline_to_path",
    "polygon_to_path",
    "path_length",
    "path_bbox_json",
    "path_metrics_json",
    "point_at_length_json",
    "svg_metrics_json",
    "builtin_plugins_json",
    "optimize_svg",
    "validate_svg_json",
    "get_svg_info_json",
    "to_plain_svg",
    "sanitize_svg",
    "inline_styles_svg",
    "convert_shapes_svg",
    "flatten_svg",
    "set_viewbox_svg",
    "fit_viewbox_svg",
    "resize_svg",
    "trace_image",
    "trace_png",
    "trace_image_components_json",
    "trace_png_components_json",
    "trace_image_zorvane",
    "centerline_path_data_json",
    "centerline_svg_text",
    "cli_run",
};
static_assert(sizeof(kFunctionOrder) / sizeof(kFunctionOrder[0]) == 43);

PyMethodDef* find_function(const char* name) {
  for (auto table : {path_functions(), geometry_functions(), svg_functions(), report_functions(), tool_functions(),
                     trace_functions(), centerline_functions(), cli_functions()}) {
    for (PyMethodDef& def : table) {
      if (std::strcmp(def.ml_name, name) == 0) return &def;
    }
  }
  return nullptr;
}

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
    for (const char* name : kFunctionOrder) {
      PyMethodDef* def = find_function(name);
      if (!def) continue;
      PyObject* fn = PyCFunction_NewEx(def, nullptr, module_name);
      if (!fn) {
        Py_DECREF(module_name);
        return -1;
      }
      PyObject* own = PyObject_GetAttrString(fn, "__name__");
      const char* own_name = own ? PyUnicode_AsUTF8AndSize(own, nullptr) : nullptr;
      if (!own_name) {
        Py_XDECREF(own);
        Py_DECREF(fn);
        Py_DECREF(module_name);
        return -1;
      }
      int rc = add_name(module, own_name, fn);
      Py_DECREF(own);
      if (rc < 0) {
        Py_DECREF(module_name);
        return -1;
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
