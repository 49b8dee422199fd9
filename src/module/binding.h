// The thin binding layer between Python and the core: argument matching,
// conversion by kind (with the note "while processing '{name}'"), result
// conversion and the mapping of failures to Python exceptions.
//
// A wrapper looks like this:
//
//   PyObject* path_to_absolute(PyObject*, PyObject* args, PyObject* kw) {
//     return guarded([&]() -> PyObject* {
//       ArgList a("path_to_absolute", {"path_data", "decimals", "minify"}, 1);
//       if (!a.match(args, kw)) return nullptr;
//       std::string path; std::uint64_t decimals = 4; bool minify = false;
//       if (!a.text(0, path) || !a.count(1, decimals) || !a.boolean(2, minify)) return nullptr;
//       return from_result(core_call(path, decimals, minify));
//     });
//   }
//
// Nothing here keeps state between calls.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"

// One row of a function table: LIRK_FN(path_to_absolute, "path_to_absolute(...)\n--\n\n").
#define LIRK_FN(name, sig) \
  {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(name)), METH_VARARGS | METH_KEYWORDS, sig}

namespace lirk::py {

// Each area keeps a static table of PyMethodDef entries, one per function,
// flags METH_VARARGS | METH_KEYWORDS and as doc only the text signature:
//   {"path_to_absolute", (PyCFunction)(void (*)(void))path_to_absolute,
//    METH_VARARGS | METH_KEYWORDS, "path_to_absolute(path_data, decimals=4, minify=False)\n--\n\n"}

// Matches a call's arguments to a parameter list (positional first, then
// keywords) with the interpreter's own TypeErrors, before any conversion.
class ArgList {
 public:
  // `required` is the count of leading parameters that have no default.
  ArgList(const char* function, std::initializer_list<const char*> names, std::size_t required);

  bool match(PyObject* args, PyObject* kwargs);

  // True when parameter i was passed (positionally or by keyword).
  bool given(std::size_t i) const { return values_[i] != nullptr; }
  PyObject* raw(std::size_t i) const { return values_[i]; }

  // Converters: a parameter that was not passed keeps `out` (its default).
  // On failure the exception is set, with the note naming the parameter.
  bool text(std::size_t i, std::string& out);
  // The text without a copy: a view of the argument's own UTF-8 form, valid
  // while the call's arguments live.
  bool text_view(std::size_t i, std::string_view& out);
  bool count(std::size_t i, std::uint64_t& out);
  bool real(std::size_t i, double& out);
  bool boolean(std::size_t i, bool& out);
  bool float_list(std::size_t i, std::vector<double>& out);
  bool text_list(std::size_t i, std::vector<std::string>& out);
  // Kinds "X or None": None gives std::nullopt.
  bool opt_text(std::size_t i, std::optional<std::string>& out);
  bool opt_count(std::size_t i, std::optional<std::uint64_t>& out);
  bool opt_real(std::size_t i, std::optional<double>& out);

 private:
  bool note(std::size_t i);  // adds the note to the pending exception; returns false
  const char* function_;
  std::vector<const char*> names_;
  std::size_t required_;
  std::vector<PyObject*> values_;  // borrowed
};

// A Python matrix argument as the six values [a, b, c, d, e, f] of an affine
// matrix (x' = a*x + c*y + e, y' = b*x + d*y + f): six values as they are,
// nine values as a row-major 3x3 matrix (third row ignored), any other count
// refused with "matrix must contain 6 SVG affine values or 9 row-major 3x3 values".
Result<std::array<double, 6>> affine_from_values(const std::vector<double>& values);

// Results.
PyObject* new_text(std::string_view text);
PyObject* new_float(double v);
PyObject* new_float_list(const std::vector<double>& v);
PyObject* new_float_table(const std::vector<std::vector<double>>& rows);
PyObject* new_json(const json::JsonValue& v);  // compact JSON text

// Failures: ValueError whose only argument is the message.
PyObject* raise_value_error(std::string_view message);
inline PyObject* raise(const LirkError& e) { return raise_value_error(e.message); }
inline PyObject* raise(const ValueErrorCore& e) { return raise_value_error(e.message); }

// A core result to Python: a text, a float or a JSON value, or its failure.
template <class E>
PyObject* from_result(const std::expected<std::string, E>& r) {
  return r ? new_text(*r) : raise(r.error());
}
template <class E>
PyObject* from_result(const std::expected<double, E>& r) {
  return r ? new_float(*r) : raise(r.error());
}
template <class E>
PyObject* from_result(const std::expected<json::JsonValue, E>& r) {
  return r ? new_json(*r) : raise(r.error());
}

// Makes, once per thread, the per-thread state that the C++ runtime and the
// core would otherwise make on first use: the runtime's exception state, which
// the first exception a thread throws needs (often the std::bad_alloc of an
// exhausted memory itself), and the core's thread-local objects. The module is
// loaded at run time, so that state lives in storage the C runtime allocates
// on first use and cannot do without: out of memory it ends the process. Made
// on entry, while memory is still there, it is in place when memory runs out.
void prepare_thread();

// Runs a wrapper body; an allocation failure becomes MemoryError.
template <class F>
PyObject* guarded(F&& body) {
  try {
    prepare_thread();
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "internal error in _lirk");
    return nullptr;
  }
}

// The function tables of each area, defined beside their wrappers. The module
// body adds their entries table by table, in the order of module.cpp, each
// table in its own order: that order is the module's.
std::span<PyMethodDef> path_functions();        // parse_path_json ... path_to_cubics
std::span<PyMethodDef> geometry_functions();    // translate_2d ... polygon_to_path
std::span<PyMethodDef> measure_functions();     // path_length ... svg_metrics_json
std::span<PyMethodDef> svg_functions();         // builtin_plugins_json, optimize_svg
std::span<PyMethodDef> report_functions();      // validate_svg_json, get_svg_info_json
std::span<PyMethodDef> tool_functions();        // to_plain_svg ... resize_svg
std::span<PyMethodDef> trace_functions();       // trace_image ... trace_image_zorvane
std::span<PyMethodDef> centerline_functions();  // centerline_path_data_json, centerline_svg_text
std::span<PyMethodDef> cli_functions();         // cli_run

// The PathData class, created by the module body (nullptr until it lands).
PyObject* make_pathdata_type(PyObject* module);

}  // namespace lirk::py
