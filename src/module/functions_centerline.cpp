// Python wrappers of the centerline functions.
#include "centerline/centerline.h"
#include "module/binding.h"

namespace lirk::py {
namespace {

PyObject* centerline_path_data_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Both parameters are required, yet options_json may be None, which reaches
    // parse_center_options as std::nullopt.
    ArgList a("centerline_path_data_json", {"path_data", "options_json"}, 2);
    std::string path;
    std::optional<std::string> options_json;
    if (!a.match(args, kw) || !a.text(0, path) || !a.opt_text(1, options_json)) return nullptr;
    // Options are parsed only after both arguments convert, so a bad options text raises
    // ValueError before the core runs.
    auto options = centerline::parse_center_options(options_json);
    if (!options) return raise(options.error());
    auto result = centerline::centerline_path_data_core(path, std::move(*options));
    if (!result) return raise(result.error());
    // The result is an object with the serialized ctx, the path text d and the stroke width,
    // returned as compact JSON text.
    json::JsonValue out = json::JsonValue::object();
    out.set("ctx", result->ctx.serialize());
    out.set("d", json::JsonValue(std::move(result->d)));
    out.set("stroke_width", json::JsonValue(result->stroke_width));
    return new_json(out);
  });
}

PyObject* centerline_svg_text(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("centerline_svg_text", {"svg_text", "options_json"}, 2);
    std::string svg;
    std::optional<std::string> options_json;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_text(1, options_json)) return nullptr;
    auto options = centerline::parse_center_options(options_json);
    if (!options) return raise(options.error());
    // Here the core's text result goes straight to from_result and comes back as a str.
    return from_result(centerline::centerline_svg_text_core(svg, std::move(*options)));
  });
}

PyMethodDef table[] = {
    LIRK_FN(centerline_path_data_json, "centerline_path_data_json(path_data, options_json)\n--\n\n"),
    LIRK_FN(centerline_svg_text, "centerline_svg_text(svg_text, options_json)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> centerline_functions() { return table; }

}  // namespace lirk::py
