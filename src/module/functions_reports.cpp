// Python wrappers of the document reports. They never raise for a bad
// document: the problem is described inside the returned JSON.
#include "module/binding.h"
#include "svg/reports/reports.h"

namespace lirk::py {
namespace {

PyObject* get_svg_info_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("get_svg_info_json", {"svg_input"}, 1);
    std::string input;
    if (!a.match(args, kw) || !a.text(0, input)) return nullptr;
    return new_json(svg::get_svg_info_value(input));
  });
}

PyObject* validate_svg_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("validate_svg_json", {"svg_input", "strict"}, 2);
    std::string input;
    bool strict = false;
    if (!a.match(args, kw) || !a.text(0, input) || !a.boolean(1, strict)) return nullptr;
    return new_json(svg::validate_svg_value(input, strict));
  });
}

PyMethodDef table[] = {
    LIRK_FN(validate_svg_json, "validate_svg_json(svg_input, strict)\n--\n\n"),
    LIRK_FN(get_svg_info_json, "get_svg_info_json(svg_input)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> report_functions() { return table; }

}  // namespace lirk::py
