// Python wrappers of the document tools and the viewBox and size editors.
#include "module/binding.h"
#include "svg/tools/tools.h"
#include "svg/tools/viewbox.h"

namespace lirk::py {
namespace {

// The tools that take only the document and a precision (required, may be None).
template <auto Core>
PyObject* text_and_precision(const char* name, PyObject* args, PyObject* kw) {
  // Core is fixed at compile time and called as Core(svg, precision). Both arguments are required,
  // since the count is 2, but precision may be None, which reaches Core as an empty optional.
  return guarded([&]() -> PyObject* {
    ArgList a(name, {"svg_text", "precision"}, 2);
    std::string svg;
    std::optional<std::uint64_t> precision;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_count(1, precision)) return nullptr;
    return from_result(Core(svg, precision));
  });
}

PyObject* to_plain_svg(PyObject*, PyObject* args, PyObject* kw) {
  // Shares text_and_precision with convert_shapes_svg; the name passed is what appears in argument
  // errors.
  return text_and_precision<svg::to_plain_svg_core>("to_plain_svg", args, kw);
}

PyObject* convert_shapes_svg(PyObject*, PyObject* args, PyObject* kw) {
  return text_and_precision<svg::convert_shapes_svg>("convert_shapes_svg", args, kw);
}

PyObject* sanitize_svg(PyObject*, PyObject* args, PyObject* kw) {
  // Only svg_text is required (count 1); every later argument is optional, matching the defaults
  // listed in the docstring in the table below.
  return guarded([&]() -> PyObject* {
    ArgList a(
        "sanitize_svg",
        {"svg_text", "precision", "remove_external_refs", "allow_data_images", "remove_styles", "remove_raster_images"},
        1);
    std::string svg;
    std::optional<std::uint64_t> precision;
    svg::SanitizeChoices c;
    // Arguments are converted in position order. The first conversion that fails stops the chain,
    // and nullptr goes back to Python with that conversion's error.
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_count(1, precision) || !a.boolean(2, c.remove_external_refs) ||
        !a.boolean(3, c.allow_data_images) || !a.boolean(4, c.remove_styles) || !a.boolean(5, c.remove_raster_images)) {
      return nullptr;
    }
    return from_result(svg::sanitize_svg(svg, precision, c));
  });
}

PyObject* inline_styles_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("inline_styles_svg", {"svg_text", "precision", "remove_style_elements"}, 1);
    std::string svg;
    std::optional<std::uint64_t> precision;
    // Starts true so that, when the argument is left out, the value matches the documented default
    // remove_style_elements=True.
    bool remove_style_elements = true;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_count(1, precision) || !a.boolean(2, remove_style_elements)) {
      return nullptr;
    }
    return from_result(svg::inline_styles_svg(svg, precision, remove_style_elements));
  });
}

PyObject* flatten_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("flatten_svg",
              {"svg_text", "precision", "flatten_transforms", "flatten_groups", "shapes_to_paths", "plain"}, 1);
    std::string svg;
    std::optional<std::uint64_t> precision;
    svg::FlattenChoices c;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_count(1, precision) || !a.boolean(2, c.flatten_transforms) ||
        !a.boolean(3, c.flatten_groups) || !a.boolean(4, c.shapes_to_paths) || !a.boolean(5, c.plain)) {
      return nullptr;
    }
    return from_result(svg::flatten_svg(svg, precision, c));
  });
}

PyObject* set_viewbox_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Both svg_text and viewbox are required. The viewbox string is passed on as text, so its
    // parsing and checking happen in set_viewbox_svg_core.
    ArgList a("set_viewbox_svg", {"svg_text", "viewbox", "precision", "remove_dimensions"}, 2);
    std::string svg, viewbox;
    std::optional<std::uint64_t> precision;
    bool remove_dimensions = false;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.text(1, viewbox) || !a.opt_count(2, precision) ||
        !a.boolean(3, remove_dimensions)) {
      return nullptr;
    }
    return from_result(svg::set_viewbox_svg_core(svg, viewbox, precision, remove_dimensions));
  });
}

PyObject* fit_viewbox_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("fit_viewbox_svg", {"svg_text", "padding", "precision", "remove_dimensions"}, 1);
    std::string svg;
    // padding starts at 0.0, the documented default, and is read as a real number, so 0 pads
    // nothing.
    double padding = 0.0;
    std::optional<std::uint64_t> precision;
    bool remove_dimensions = false;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.real(1, padding) || !a.opt_count(2, precision) ||
        !a.boolean(3, remove_dimensions)) {
      return nullptr;
    }
    return from_result(svg::fit_viewbox_svg(svg, padding, precision, remove_dimensions));
  });
}

PyObject* resize_svg(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // All three arguments are required, but width or height may be None; each then reaches
    // resize_svg as an empty optional.
    ArgList a("resize_svg", {"svg_text", "width", "height"}, 3);
    std::string svg;
    std::optional<std::string> width, height;
    if (!a.match(args, kw) || !a.text(0, svg) || !a.opt_text(1, width) || !a.opt_text(2, height)) return nullptr;
    return from_result(svg::resize_svg(svg, width, height));
  });
}

// The entry order here is the order in which module_exec adds these names to the module and to
// __all__.
PyMethodDef table[] = {
    LIRK_FN(to_plain_svg, "to_plain_svg(svg_text, precision)\n--\n\n"),
    LIRK_FN(sanitize_svg,
            "sanitize_svg(svg_text, precision=None, remove_external_refs=False, allow_data_images=True, "
            "remove_styles=False, remove_raster_images=False)\n--\n\n"),
    LIRK_FN(inline_styles_svg, "inline_styles_svg(svg_text, precision=None, remove_style_elements=True)\n--\n\n"),
    LIRK_FN(convert_shapes_svg, "convert_shapes_svg(svg_text, precision)\n--\n\n"),
    LIRK_FN(flatten_svg,
            "flatten_svg(svg_text, precision=None, flatten_transforms=True, flatten_groups=True, "
            "shapes_to_paths=True, plain=False)\n--\n\n"),
    LIRK_FN(set_viewbox_svg, "set_viewbox_svg(svg_text, viewbox, precision=None, remove_dimensions=False)\n--\n\n"),
    LIRK_FN(fit_viewbox_svg, "fit_viewbox_svg(svg_text, padding=0.0, precision=None, remove_dimensions=False)\n--\n\n"),
    LIRK_FN(resize_svg, "resize_svg(svg_text, width, height)\n--\n\n"),
};

}  // namespace

// Returns a span over the static table above, so the span stays valid for the life of the program.
std::span<PyMethodDef> tool_functions() { return table; }

}  // namespace lirk::py
