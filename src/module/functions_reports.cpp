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

PyObject* svg_metrics_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("svg_metrics_json", {"svg_input", "decimals", "error"}, 3);
    std::string input;
    std::optional<std::uint64_t> decimals;
    std::optional<double> error;
    if (!a.match(args, kw) || !a.text(0, input) || !a.opt_count(1, decimals) || !a.opt_real(2, error)) {
      return nullptr;
    }
    return new_json(svg::svg_metrics_value(input, decimals, error.value_or(0.01)));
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
    LIRK_FN(svg_metrics_json, "svg_metrics_json(svg_input, decimals, error)\n--\n\n"),
    LIRK_FN(validate_svg_json, "validate_svg_json(svg_input, strict)\n--\n\n"),
    LIRK_FN(get_svg_info_json, "get_svg_info_json(svg_input)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> report_functions() { return table; }

}  // namespace lirk::py
