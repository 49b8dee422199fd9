// Python wrappers of the measurements: the length, bounds and metrics of path
// data, the point at a length along it, and the metrics of a document's paths.
#include "measure/measure.h"
#include "module/binding.h"
#include "svg/reports/reports.h"

namespace lirk::py {
namespace {

// A missing or None error uses 0.01 as the tolerance for total_length. A parse failure passes
// through unchanged.
Result<double> length_of_text(std::string_view text, std::optional<double> error) {
  auto segs = measurable_segments(text);
  if (!segs) return std::unexpected(segs.error());
  return total_length(*segs, error.value_or(0.01));
}

// When segments_bounds gives no bounds, the result is JSON null rather than a failure. An absent
// decimals value is left for to_json to handle.
Result<json::JsonValue> bbox_of_text(std::string_view text, std::optional<std::uint64_t> decimals) {
  auto segs = measurable_segments(text);
  if (!segs) return std::unexpected(segs.error());
  const auto bounds = segments_bounds(*segs);
  return bounds ? bounds->to_json(decimals) : json::JsonValue(nullptr);
}

PyObject* path_length(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Both parameters must be passed, but error may be None to take the 0.01 default.
    ArgList a("path_length", {"path_data", "error"}, 2);
    std::string path;
    std::optional<double> error;
    if (!a.match(args, kw) || !a.text(0, path) || !a.opt_real(1, error)) return nullptr;
    return from_result(length_of_text(path, error));
  });
}

PyObject* path_bbox_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("path_bbox_json", {"path_data", "decimals"}, 2);
    std::string path;
    std::optional<std::uint64_t> decimals;
    if (!a.match(args, kw) || !a.text(0, path) || !a.opt_count(1, decimals)) return nullptr;
    return from_result(bbox_of_text(path, decimals));
  });
}

PyObject* path_metrics_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("path_metrics_json", {"path_data", "decimals", "error"}, 3);
    std::string path;
    std::optional<std::uint64_t> decimals;
    std::optional<double> error;
    if (!a.match(args, kw) || !a.text(0, path) || !a.opt_count(1, decimals) || !a.opt_real(2, error)) return nullptr;
    // path_metrics_value receives the resolved 0.01 default.
    return from_result(path_metrics_value(path, decimals, error.value_or(0.01)));
  });
}

PyObject* point_at_length_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("point_at_length_json", {"path_data", "distance_value", "error"}, 3);
    std::string path;
    double distance = 0;
    std::optional<double> error;
    if (!a.match(args, kw) || !a.text(0, path) || !a.real(1, distance) || !a.opt_real(2, error)) return nullptr;
    // Unlike path_length and path_metrics_json, this passes the optional error on unresolved, so
    // any default is the core's.
    return from_result(lirk::point_at_length_json(path, distance, error));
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
    // svg_metrics_value returns a plain JSON value rather than a result, so there is no failure
    // branch here.
    return new_json(svg::svg_metrics_value(input, decimals, error.value_or(0.01)));
  });
}

// The signatures show no defaults because every parameter must be passed, even where None is
// accepted.
PyMethodDef table[] = {
    LIRK_FN(path_length, "path_length(path_data, error)\n--\n\n"),
    LIRK_FN(path_bbox_json, "path_bbox_json(path_data, decimals)\n--\n\n"),
    LIRK_FN(path_metrics_json, "path_metrics_json(path_data, decimals, error)\n--\n\n"),
    LIRK_FN(point_at_length_json, "point_at_length_json(path_data, distance_value, error)\n--\n\n"),
    LIRK_FN(svg_metrics_json, "svg_metrics_json(svg_input, decimals, error)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> measure_functions() { return table; }

}  // namespace lirk::py
