// Python wrappers of the path functions.
#include "base/number.h"
#include "module/binding.h"
#include "module/command_items.h"
#include "pathdata/edit.h"
#include "pathdata/path.h"
#include "pathdata/transform.h"

namespace lirk::py {
namespace {

// Parses and prints a path, absolute or relative.
Result<std::string> convert_path(std::string_view text, std::uint64_t decimals, bool minify, bool relative) {
  // Decimals are checked before anything is parsed or printed, so a bad count fails whatever the
  // text.
  if (auto ok = check_decimals(decimals); !ok) return std::unexpected(ok.error());
  // Each segment is printed as it is read, without a segment list; a fresh
  // parse has no options. The text is seldom much longer than the input, and
  // room reserved beyond what is written costs no memory pages.
  PathPrinter printer(decimals, minify, relative, PathFlags{}, 2 * text.size() + 64);
  // parse_path_into feeds each parsed segment to the printer. A parse error stops it and is
  // returned as is.
  if (auto n = parse_path_into(text, printer); !n) return std::unexpected(n.error());
  // The printer's text is taken out with take() and passed through finite_path_text, whose result
  // is returned.
  return finite_path_text(printer.take());
}

PyObject* parse_path_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("parse_path_json", {"path_data"}, 1);
    std::string path;
    if (!a.match(args, kw) || !a.text(0, path)) return nullptr;
    // Parsing builds the full segment list, which command_items turns into one JSON object per
    // segment.
    auto core = PathDataCore::parse(path);
    if (!core) return raise(core.error());
    return new_json(command_items(core->segments));
  });
}

PyObject* convert_wrapper(const char* name, PyObject* args, PyObject* kw, bool relative) {
  return guarded([&]() -> PyObject* {
    ArgList a(name, {"path_data", "decimals", "minify"}, 1);
    // A view avoids copying the input. It stays valid because convert_path finishes before the
    // wrapper returns.
    std::string_view path;
    std::uint64_t decimals = 4;
    bool minify = false;
    if (!a.match(args, kw) || !a.text_view(0, path) || !a.count(1, decimals) || !a.boolean(2, minify)) return nullptr;
    return from_result(convert_path(path, decimals, minify, relative));
  });
}

PyObject* path_to_absolute(PyObject*, PyObject* args, PyObject* kw) {
  // The two converters share one body, and only the relative flag differs.
  return convert_wrapper("path_to_absolute", args, kw, kAbsolute);
}

PyObject* path_to_relative(PyObject*, PyObject* args, PyObject* kw) {
  return convert_wrapper("path_to_relative", args, kw, kRelative);
}

// Parses, maps through the matrix and prints. The parse comes before the
// matrix count check.
Result<std::string> transform_text(std::string_view text, const std::vector<double>& matrix, std::uint64_t decimals,
                                   bool minify) {
  if (auto ok = check_decimals(decimals); !ok) return std::unexpected(ok.error());
  auto core = PathDataCore::parse(text);
  if (!core) return std::unexpected(core.error());
  auto m = affine_from_values(matrix);
  if (!m) return std::unexpected(m.error());
  // transform rewrites the parsed segments in place. Printing then keeps the parsed relative flag
  // and options.
  if (auto r = transform(*core, AffineMatrix::from_values(*m)); !r) return std::unexpected(r.error());
  return finite_path_text(serialize_path(core->segments, decimals, minify, core->relative, core->options));
}

Result<std::string> cubics_text(std::string_view text, std::uint64_t decimals, bool minify) {
  if (auto ok = check_decimals(decimals); !ok) return std::unexpected(ok.error());
  auto core = PathDataCore::parse(text);
  if (!core) return std::unexpected(core.error());
  // to_cubics rewrites the segments in place, and the same printing step as transform_text
  // follows.
  if (auto r = to_cubics(*core); !r) return std::unexpected(r.error());
  return finite_path_text(serialize_path(core->segments, decimals, minify, core->relative, core->options));
}

PyObject* transform_path(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    // Only path_data and matrix are required. The matrix must be a float list of six or nine
    // values.
    ArgList a("transform_path", {"path_data", "matrix", "decimals", "minify"}, 2);
    std::string path;
    std::vector<double> matrix;
    std::uint64_t decimals = 4;
    bool minify = false;
    if (!a.match(args, kw) || !a.text(0, path) || !a.float_list(1, matrix) || !a.count(2, decimals) ||
        !a.boolean(3, minify))
      return nullptr;
    return from_result(transform_text(path, matrix, decimals, minify));
  });
}

PyObject* path_to_cubics(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("path_to_cubics", {"path_data", "decimals", "minify"}, 1);
    std::string path;
    std::uint64_t decimals = 4;
    bool minify = false;
    if (!a.match(args, kw) || !a.text(0, path) || !a.count(1, decimals) || !a.boolean(2, minify)) return nullptr;
    return from_result(cubics_text(path, decimals, minify));
  });
}

// The path wrappers default to 4 decimals, as their signatures show.
PyMethodDef table[] = {
    LIRK_FN(parse_path_json, "parse_path_json(path_data)\n--\n\n"),
    LIRK_FN(path_to_absolute, "path_to_absolute(path_data, decimals=4, minify=False)\n--\n\n"),
    LIRK_FN(path_to_relative, "path_to_relative(path_data, decimals=4, minify=False)\n--\n\n"),
    LIRK_FN(transform_path, "transform_path(path_data, matrix, decimals=4, minify=False)\n--\n\n"),
    LIRK_FN(path_to_cubics, "path_to_cubics(path_data, decimals=4, minify=False)\n--\n\n"),
};

}  // namespace

// The span views the static table, which lives for the whole program.
std::span<PyMethodDef> path_functions() { return table; }

}  // namespace lirk::py
