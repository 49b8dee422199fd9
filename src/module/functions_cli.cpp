// Python wrappers of the cli functions.
#include "cli/cli.h"
#include "module/binding.h"

namespace lirk::py {
namespace {

// cli_run(args): the command line in, the tuple (code, stdout, stderr) out.
PyObject* cli_run(PyObject*, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("cli_run", {"args"}, 1);
    std::vector<std::string> words;
    if (!a.match(args, kw) || !a.text_list(0, words)) return nullptr;
    const cli::CliResult result = cli::cli_run(words);
    // Each object is made only if the one before succeeded, so a failure leaves the later pointers
    // null and the cleanup releases just what exists.
    PyObject* code = PyLong_FromLong(result.code);
    PyObject* out = code ? new_text(result.stdout_text) : nullptr;
    PyObject* err = out ? new_text(result.stderr_text) : nullptr;
    PyObject* tuple = err ? PyTuple_New(3) : nullptr;
    if (!tuple) {
      Py_XDECREF(code);
      Py_XDECREF(out);
      Py_XDECREF(err);
      return nullptr;
    }
    // PyTuple_SetItem steals each reference, so the tuple now owns all three objects and nothing
    // is released here.
    PyTuple_SetItem(tuple, 0, code);
    PyTuple_SetItem(tuple, 1, out);
    PyTuple_SetItem(tuple, 2, err);
    return tuple;
  });
}

PyMethodDef table[] = {
    LIRK_FN(cli_run, "cli_run(args)\n--\n\n"),
};

}  // namespace

std::span<PyMethodDef> cli_functions() { return table; }

}  // namespace lirk::py
