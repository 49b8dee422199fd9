// Python wrappers of the trace functions.
#include "module/binding.h"
#include "trace/png.h"
#include "trace/trace.h"

namespace lirk::py {
namespace {

// The image (pixels as JSON, or a PNG file) is read before the options.
using ImageReader = Result<trace::ImageCore> (*)(const std::string&);

// Both readers are wrapped so they have exactly the ImageReader signature and can be passed as the
// Read template argument of trace_with.
Result<trace::ImageCore> image_from_json(const std::string& text) { return trace::parse_image_json(text); }
Result<trace::ImageCore> image_from_png(const std::string& path) { return trace::read_png(path); }

// Read decides how the first argument becomes an image: parsed JSON pixels or a PNG read from a
// path. Components chooses trace_components_value or trace_image_core at compile time, so the four
// public wrappers share one body.
template <ImageReader Read, bool Components>
PyObject* trace_with(const char* name, const char* first, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a(name, {first, "options_json"}, 2);
    std::string input;
    std::optional<std::string> options_json;
    if (!a.match(args, kw) || !a.text(0, input) || !a.opt_text(1, options_json)) return nullptr;
    // The image is read and checked before the options are parsed. If both are bad, the image
    // error is the one raised.
    auto image = Read(input);
    if (!image) return raise(image.error());
    auto options = trace::parse_trace_options(options_json);
    if (!options) return raise(options.error());
    if constexpr (Components) {
      // The options are moved into the trace call because they are not used again after it.
      return from_result(trace::trace_components_value(*image, std::move(*options)));
    } else {
      return from_result(trace::trace_image_core(*image, std::move(*options)));
    }
  });
}

PyObject* trace_image(PyObject*, PyObject* args, PyObject* kw) {
  return trace_with<image_from_json, false>("trace_image", "image_json", args, kw);
}

PyObject* trace_png(PyObject*, PyObject* args, PyObject* kw) {
  return trace_with<image_from_png, false>("trace_png", "path", args, kw);
}

PyObject* trace_image_components_json(PyObject*, PyObject* args, PyObject* kw) {
  return trace_with<image_from_json, true>("trace_image_components_json", "image_json", args, kw);
}

PyObject* trace_png_components_json(PyObject*, PyObject* args, PyObject* kw) {
  return trace_with<image_from_png, true>("trace_png_components_json", "path", args, kw);
}

PyObject* trace_image_zorvane(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Both the path and options_json are required, but options_json may be None.
    ArgList a("trace_image_zorvane", {"path", "options_json"}, 2);
    std::string path;
    std::optional<std::string> options_json;
    if (!a.match(args, kw) || !a.text(0, path) || !a.opt_text(1, options_json)) return nullptr;
    // Here the options come before the file.
    auto options = trace::parse_zorvane_options(options_json);
    if (!options) return raise(options.error());
    // The parsed options are passed as a dereferenced value, not moved, unlike the calls in
    // trace_with.
    return from_result(trace::trace_png_alternative(path, *options));
  });
}

// Entry order sets the order in which these functions are added to the module and to __all__.
PyMethodDef table[] = {
    LIRK_FN(trace_image, "trace_image(image_json, options_json)\n--\n\n"),
    LIRK_FN(trace_png, "trace_png(path, options_json)\n--\n\n"),
    LIRK_FN(trace_image_components_json, "trace_image_components_json(image_json, options_json)\n--\n\n"),
    LIRK_FN(trace_png_components_json, "trace_png_components_json(path, options_json)\n--\n\n"),
    LIRK_FN(trace_image_zorvane, "trace_image_zorvane(path, options_json)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> trace_functions() { return table; }

}  // namespace lirk::py
