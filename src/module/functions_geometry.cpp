// Python wrappers of the matrix functions and the shape functions.
#include "base/number.h"
#include "json/json.h"
#include "module/binding.h"
#include "pathdata/shapes.h"
#include "pathdata/transform.h"

namespace lirk::py {
namespace {

// Every matrix argument with a wrong count raises this text, whatever message affine_from_values
// gives.
constexpr const char* kMatrixMessage = "matrix must contain 6 SVG affine values or 9 row-major 3x3 values";

// Turns a matrix back into a Python list of floats through its values() array.
PyObject* new_matrix(const AffineMatrix& m) {
  const auto v = m.values();
  return new_float_list(std::vector<double>(v.begin(), v.end()));
}

// A converted matrix argument, or the ValueError of a wrong count.
bool matrix_of(const std::vector<double>& values, AffineMatrix& out) {
  // The ValueError is set here and false returned, so callers return nullptr with the exception
  // pending.
  auto m = affine_from_values(values);
  if (!m) {
    raise_value_error(kMatrixMessage);
    return false;
  }
  out = AffineMatrix::from_values(*m);
  return true;
}

PyObject* translate_2d(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("translate_2d", {"tx", "ty"}, 2);
    double tx = 0;
    std::optional<double> ty;
    if (!a.match(args, kw) || !a.real(0, tx) || !a.opt_real(1, ty)) return nullptr;
    // ty is required but may be None, giving no vertical shift: translate_2d(5, None) returns
    // [1.0, 0.0, 0.0, 1.0, 5.0, 0.0].
    return new_matrix({1.0, 0.0, 0.0, 1.0, tx, ty.value_or(0.0)});
  });
}

PyObject* scale_2d(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("scale_2d", {"sx", "sy"}, 2);
    double sx = 0;
    std::optional<double> sy;
    if (!a.match(args, kw) || !a.real(0, sx) || !a.opt_real(1, sy)) return nullptr;
    // A None sy copies sx for uniform scaling: scale_2d(3, None) returns [3.0, 0.0, 0.0, 3.0, 0.0,
    // 0.0].
    return new_matrix({sx, 0.0, 0.0, sy.value_or(sx), 0.0, 0.0});
  });
}

PyObject* rotate_2d(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Only angle is required. cx, cy and degrees keep the defaults set below when they are not
    // passed.
    ArgList a("rotate_2d", {"angle", "cx", "cy", "degrees"}, 1);
    double angle = 0, cx = 0.0, cy = 0.0;
    bool degrees = false;
    if (!a.match(args, kw) || !a.real(0, angle) || !a.real(1, cx) || !a.real(2, cy) || !a.boolean(3, degrees))
      return nullptr;
    // Radians go to degrees and back, as the angle's two roundings give it.
    const double theta = degrees ? angle * kDegToRad : (angle * 57.29577951308232) * kDegToRad;
    // The rotation turns about (cx, cy). With the defaults it turns about the origin.
    return new_matrix(rotation_about_point(theta, cx, cy));
  });
}

PyObject* multiply_matrices(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("multiply_matrices", {"left", "right"}, 2);
    std::vector<double> left, right;
    if (!a.match(args, kw) || !a.float_list(0, left) || !a.float_list(1, right)) return nullptr;
    AffineMatrix l, r;
    if (!matrix_of(left, l) || !matrix_of(right, r)) return nullptr;
    // The left matrix is passed first, and the order matters because matrix products do not
    // commute.
    return new_matrix(multiply_affine(l, r));
  });
}

PyObject* transform_2d(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("transform_2d", {"matrix", "x", "y"}, 3);
    std::vector<double> values;
    double x = 0, y = 0;
    if (!a.match(args, kw) || !a.float_list(0, values) || !a.real(1, x) || !a.real(2, y)) return nullptr;
    AffineMatrix m;
    if (!matrix_of(values, m)) return nullptr;
    const Point p = m.apply({x, y});
    // The mapped point comes back as a two-float tuple (x', y').
    return Py_BuildValue("(dd)", p.x, p.y);
  });
}

PyObject* matrix_to_3x3(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("matrix_to_3x3", {"matrix"}, 1);
    std::vector<double> values;
    if (!a.match(args, kw) || !a.float_list(0, values)) return nullptr;
    AffineMatrix m;
    if (!matrix_of(values, m)) return nullptr;
    // Rows follow x' = a*x + c*y + e, so [1, 0, 0, 1, 5, 7] gives [[1, 0, 5], [0, 1, 7], [0, 0,
    // 1]].
    return new_float_table({{m.a, m.c, m.e}, {m.b, m.d, m.f}, {0.0, 0.0, 1.0}});
  });
}

PyObject* identity(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("identity", {"size"}, 1);
    std::uint64_t size = 0;
    if (!a.match(args, kw) || !a.count(0, size)) return nullptr;
    // Zero is refused before any allocation. A size beyond Py_ssize_t is reported as MemoryError,
    // since no such list could be made.
    if (size == 0) return raise_value_error("identity size must be positive");
    if (size > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
    const Py_ssize_t n = static_cast<Py_ssize_t>(size);
    // Floats are immutable, so every row shares the same two float objects.
    PyObject* zero = PyFloat_FromDouble(0.0);
    PyObject* one = zero ? PyFloat_FromDouble(1.0) : nullptr;
    // Each step runs only if the one before succeeded. After a failure, the exception from the
    // failed call stays set and nullptr is returned.
    PyObject* rows = one ? PyList_New(n) : nullptr;
    for (Py_ssize_t i = 0; rows && i < n; ++i) {
      PyObject* row = PyList_New(n);
      if (!row) {
        // Py_CLEAR drops the outer list with the rows made so far. Its unfilled slots are still
        // null, which list deallocation accepts.
        Py_CLEAR(rows);
        break;
      }
      for (Py_ssize_t j = 0; j < n; ++j) {
        PyObject* v = i == j ? one : zero;
        // PyList_SetItem steals a reference, so each shared float gains one per slot. identity(2)
        // gives [[1.0, 0.0], [0.0, 1.0]].
        Py_INCREF(v);
        PyList_SetItem(row, j, v);
      }
      PyList_SetItem(rows, i, row);
    }
    // These drop only the two references made above. The list slots hold their own.
    Py_XDECREF(zero);
    Py_XDECREF(one);
    return rows;
  });
}

// ---- Shapes ------------------------------------------------------------------

template <class F>
PyObject* build_shape(std::uint64_t decimals, F build) {
  // The decimals are checked before the shape is built, so an invalid count raises without calling
  // the core.
  if (auto ok = check_decimals(decimals); !ok) return raise(ok.error());
  // from_result maps the built text to a str and a failure to ValueError.
  return from_result(build());
}

PyObject* rect_to_path(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // No parameter is required, so rect_to_path() uses the defaults below. A missing or None ry
    // goes on as std::nullopt for the core to resolve.
    ArgList a("rect_to_path", {"x", "y", "width", "height", "rx", "ry", "decimals", "minify"}, 0);
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0, rx = 0.0;
    std::optional<double> ry;
    // Shapes default to 20 decimals, while the path wrappers default to 4.
    std::uint64_t decimals = 20;
    bool minify = false;
    if (!a.match(args, kw) || !a.real(0, x) || !a.real(1, y) || !a.real(2, width) || !a.real(3, height) ||
        !a.real(4, rx) || !a.opt_real(5, ry) || !a.count(6, decimals) || !a.boolean(7, minify))
      return nullptr;
    return build_shape(decimals, [&] { return lirk::rect_to_path(x, y, width, height, rx, ry, decimals, minify); });
  });
}

PyObject* line_to_path(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("line_to_path", {"x1", "y1", "x2", "y2", "decimals", "minify"}, 4);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint64_t decimals = 20;
    bool minify = false;
    if (!a.match(args, kw) || !a.real(0, x1) || !a.real(1, y1) || !a.real(2, x2) || !a.real(3, y2) ||
        !a.count(4, decimals) || !a.boolean(5, minify))
      return nullptr;
    return build_shape(decimals, [&] { return lirk::line_to_path(x1, y1, x2, y2, decimals, minify); });
  });
}

PyObject* circle_to_path(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("circle_to_path", {"cx", "cy", "r", "decimals", "minify"}, 3);
    double cx = 0, cy = 0, r = 0;
    std::uint64_t decimals = 20;
    bool minify = false;
    if (!a.match(args, kw) || !a.real(0, cx) || !a.real(1, cy) || !a.real(2, r) || !a.count(3, decimals) ||
        !a.boolean(4, minify))
      return nullptr;
    return build_shape(decimals, [&] { return lirk::circle_to_path(cx, cy, r, decimals, minify); });
  });
}

PyObject* ellipse_to_path(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("ellipse_to_path", {"cx", "cy", "rx", "ry", "decimals", "minify"}, 4);
    double cx = 0, cy = 0, rx = 0, ry = 0;
    std::uint64_t decimals = 20;
    bool minify = false;
    if (!a.match(args, kw) || !a.real(0, cx) || !a.real(1, cy) || !a.real(2, rx) || !a.real(3, ry) ||
        !a.count(4, decimals) || !a.boolean(5, minify))
      return nullptr;
    return build_shape(decimals, [&] { return lirk::ellipse_to_path(cx, cy, rx, ry, decimals, minify); });
  });
}

enum class Outline : std::uint8_t { open, closed };

// The points of a polyline given as the JSON text of [x, y] pairs.
ValueResult<std::vector<Point>> read_points_json(std::string_view points_json) {
  // Parse and list errors keep their own message behind the prefix "points must be JSON pairs: ".
  auto refuse = [](const LirkError& e) {
    return std::unexpected(ValueErrorCore{cat("points must be JSON pairs: ", e.message)});
  };
  auto value = json::parse(points_json);
  if (!value) return refuse(value.error());
  // Each item must read as a list of floats, so [[0, 0], [10, 5]] yields two points.
  auto lists = json::read_list<std::vector<double>>(*value, json::read_f64_list);
  if (!lists) return refuse(lists.error());
  std::vector<Point> points;
  points.reserve(lists->size());
  for (const std::vector<double>& p : *lists) {
    // A pair of any other length, such as [1, 2, 3], stops the read with its own message.
    if (p.size() != 2) return std::unexpected(ValueErrorCore{"points must contain two numeric values"});
    points.push_back({p[0], p[1]});
  }
  return points;
}

// polyline_to_path and polygon_to_path; the polygon closes a non-empty text.
PyObject* points_shape(const char* name, PyObject* args, PyObject* kw, Outline outline) {
  return guarded([&]() -> PyObject* {
    ArgList a(name, {"points_json", "decimals", "minify"}, 1);
    std::string points_json;
    std::uint64_t decimals = 20;
    bool minify = false;
    if (!a.match(args, kw) || !a.text(0, points_json) || !a.count(1, decimals) || !a.boolean(2, minify)) return nullptr;
    // The points are read inside the build step, after the decimals check. A bad decimals count is
    // therefore reported before a bad points text.
    return build_shape(decimals, [&]() -> ValueResult<std::string> {
      const auto points = read_points_json(points_json);
      if (!points) return std::unexpected(points.error());
      auto text = lirk::polyline_to_path(*points, decimals, minify);
      // Z is appended with a space unless minified. It is never added to an empty text, so an
      // empty point list stays empty for both shapes.
      if (text && outline == Outline::closed && !text->empty()) *text += minify ? "Z" : " Z";
      return text;
    });
  });
}

PyObject* polyline_to_path(PyObject*, PyObject* args, PyObject* kw) {
  // polyline and polygon share one body and differ only in the outline passed.
  return points_shape("polyline_to_path", args, kw, Outline::open);
}

PyObject* polygon_to_path(PyObject*, PyObject* args, PyObject* kw) {
  return points_shape("polygon_to_path", args, kw, Outline::closed);
}

// Each row pairs a wrapper with its text signature, the part before "\n--\n\n" that Python shows.
// This order is the module's order for these functions.
PyMethodDef table[] = {
    LIRK_FN(translate_2d, "translate_2d(tx, ty)\n--\n\n"),
    LIRK_FN(scale_2d, "scale_2d(sx, sy)\n--\n\n"),
    LIRK_FN(rotate_2d, "rotate_2d(angle, cx=0.0, cy=0.0, degrees=False)\n--\n\n"),
    LIRK_FN(multiply_matrices, "multiply_matrices(left, right)\n--\n\n"),
    LIRK_FN(transform_2d, "transform_2d(matrix, x, y)\n--\n\n"),
    LIRK_FN(matrix_to_3x3, "matrix_to_3x3(matrix)\n--\n\n"),
    LIRK_FN(identity, "identity(size)\n--\n\n"),
    LIRK_FN(rect_to_path,
            "rect_to_path(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, minify=False)\n--\n\n"),
    LIRK_FN(line_to_path, "line_to_path(x1, y1, x2, y2, decimals=20, minify=False)\n--\n\n"),
    LIRK_FN(circle_to_path, "circle_to_path(cx, cy, r, decimals=20, minify=False)\n--\n\n"),
    LIRK_FN(ellipse_to_path, "ellipse_to_path(cx, cy, rx, ry, decimals=20, minify=False)\n--\n\n"),
    LIRK_FN(polyline_to_path, "polyline_to_path(points_json, decimals=20, minify=False)\n--\n\n"),
    LIRK_FN(polygon_to_path, "polygon_to_path(points_json, decimals=20, minify=False)\n--\n\n"),
};

}  // namespace

// The span views the static table, which lives for the whole program.
std::span<PyMethodDef> geometry_functions() { return table; }

}  // namespace lirk::py
