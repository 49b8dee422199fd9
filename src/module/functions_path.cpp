// Python wrappers of the path functions.
#include "module/binding.h"
#include "pathdata/number.h"
#include "pathdata/path.h"

namespace lirk::py {
namespace {

// Parses and prints a path, absolute or relative.
Result<std::string> convert_path(std::string_view text, std::uint64_t decimals, bool minify, bool relative) {
  if (auto ok = check_decimals(decimals); !ok) return std::unexpected(ok.error());
  auto core = PathDataCore::parse(text);
  if (!core) return std::unexpected(core.error());
  return serialize_path(core->segments, decimals, minify, relative, core->options);
}

PyObject* parse_path_json(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("parse_path_json", {"path_data"}, 1);
    std::string path;
    if (!a.match(args, kw) || !a.text(0, path)) return nullptr;
    auto core = PathDataCore::parse(path);
    if (!core) return raise(core.error());
    return new_json(core->command_items());
  });
}

PyObject* convert_wrapper(const char* name, PyObject* args, PyObject* kw, bool relative) {
  return guarded([&]() -> PyObject* {
    ArgList a(name, {"path_data", "decimals", "minify"}, 1);
    std::string path;
    std::uint64_t decimals = 4;
    bool minify = false;
    if (!a.match(args, kw) || !a.text(0, path) || !a.count(1, decimals) || !a.boolean(2, minify)) return nullptr;
    return from_result(convert_path(path, decimals, minify, relative));
  });
}

PyObject* path_to_absolute(PyObject*, PyObject* args, PyObject* kw) {
  return convert_wrapper("path_to_absolute", args, kw, false);
}

PyObject* path_to_relative(PyObject*, PyObject* args, PyObject* kw) {
  return convert_wrapper("path_to_relative", args, kw, true);
}

PyMethodDef table[] = {
    LIRK_FN(parse_path_json, "parse_path_json(path_data)\n--\n\n"),
    LIRK_FN(path_to_absolute, "path_to_absolute(path_data, decimals=4, minify=False)\n--\n\n"),
    LIRK_FN(path_to_relative, "path_to_relative(path_data, decimals=4, minify=False)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> path_functions() { return table; }

}  // namespace lirk::py
