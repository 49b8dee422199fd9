// Python wrappers of the svg functions.
#include "module/binding.h"
#include "svg/optimizer/optimizer.h"
#include "svg/optimizer/options.h"

namespace lirk::py {
namespace {

// The Python optimizer caps its precision; the command line does not.
constexpr std::uint64_t kPythonPrecisionCap = 20;

// Both arguments must be given, positionally or by keyword, but options_json may be None. A failed
// options parse raises that error before the document reaches the optimizer.
PyObject* optimize_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("optimize_svg", {"svg_text", "options_json"}, 2);
    std::string svg;
    std::optional<std::string> options_json;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_text(1, options_json)) return nullptr;
    auto options = svg::parse_optimize_options(options_json);
    if (!options) return raise(options.error());
    // A precision above the cap is lowered to it, so 35 becomes 20. An unset precision stays
    // unset, and 20 or less passes through unchanged.
    if (options->float_precision && *options->float_precision > kPythonPrecisionCap) {
      options->float_precision = kPythonPrecisionCap;
    }
    return from_result(svg::optimize_svg_core(svg, std::move(*options)));
  });
}

PyObject* builtin_plugins_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("builtin_plugins_json", {}, 0);
    if (!a.match(args, kw)) return nullptr;
    json::JsonValue names = json::JsonValue::array();
    // The result is a JSON array of the builtin plugin names, in the order svg::builtin_plugins
    // yields them; the function takes no arguments.
    for (std::string_view name : svg::builtin_plugins()) names.push(json::JsonValue(name));
    return new_json(names);
  });
}

PyMethodDef table[] = {
    LIRK_FN(builtin_plugins_json, "builtin_plugins_json()\n--\n\n"),
    LIRK_FN(optimize_svg, "optimize_svg(svg_text, options_json)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> svg_functions() { return table; }

}  // namespace lirk::py
