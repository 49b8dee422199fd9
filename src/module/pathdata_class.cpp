// The PathData class: an editable parsed path that Python keeps between
// calls. Objects come only from the static method parse. Editing methods take
// the object exclusively, to_string and command_items_json share it; the
// borrow is taken after argument matching and before argument conversion, so
// a conversion hook that calls back into the same object is refused.
#include <memory>
#include <new>

#include "base/number.h"
#include "module/binding.h"
#include "module/command_items.h"
#include "pathdata/edit.h"
#include "pathdata/optimize.h"
#include "pathdata/path.h"
#include "pathdata/transform.h"

namespace lirk::py {
namespace {

// core is owned by the object: parse allocates it and dealloc deletes it. borrow counts users only
// while a method call is running.
struct PyPathData {
  PyObject_HEAD PathDataCore* core;
  // 0: free; above 0: the number of shared users; -1: one exclusive user.
  int borrow;
};

inline PyPathData* as_path(PyObject* self) { return reinterpret_cast<PyPathData*>(self); }

// Holds a borrow for the length of a method call.
class Borrow {
 public:
  // Refused if any borrow exists, shared or exclusive. On success the count becomes -1 until the
  // returned Borrow is destroyed.
  static std::optional<Borrow> exclusive(PyObject* self) {
    PyPathData* p = as_path(self);
    if (p->borrow != 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return std::nullopt;
    }
    p->borrow = -1;
    return Borrow(p);
  }
  // Any number of shared users may overlap, for example a shared count of 2. Only an exclusive
  // holder at -1 blocks a shared borrow.
  static std::optional<Borrow> shared(PyObject* self) {
    PyPathData* p = as_path(self);
    if (p->borrow < 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return std::nullopt;
    }
    ++p->borrow;
    return Borrow(p);
  }
  // The moved-from Borrow gets a null pointer, so only the final holder releases the count;
  // otherwise moving into std::optional would release it twice.
  Borrow(Borrow&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  Borrow& operator=(Borrow&&) = delete;
  // An exclusive borrow goes from -1 back to 0, and a shared one is decremented, for example 2 to
  // 1. This also runs when the body throws, because the destructor runs during unwinding.
  ~Borrow() {
    if (!p_) return;
    if (p_->borrow < 0) p_->borrow = 0;
    else --p_->borrow;
  }
  PathDataCore& core() const { return *p_->core; }

 private:
  explicit Borrow(PyPathData* p) : p_(p) {}
  PyPathData* p_;
};

// Turns an edit's Result<void> into Python None on success or a raised exception on failure.
PyObject* done(const Result<void>& r) {
  if (!r) return raise(r.error());
  Py_RETURN_NONE;
}

// An editing method: matches the arguments, takes the object exclusively,
// then runs `body` (which converts the arguments and edits the core).
template <class F>
PyObject* edit(PyObject* self, ArgList& a, PyObject* args, PyObject* kw, F body) {
  return guarded([&]() -> PyObject* {
    // Argument matching happens before the borrow, so a call with badly shaped arguments never
    // marks the object as borrowed.
    if (!a.match(args, kw)) return nullptr;
    auto b = Borrow::exclusive(self);
    if (!b) return nullptr;
    return body(b->core());
  });
}

template <class F>
PyObject* read(PyObject* self, ArgList& a, PyObject* args, PyObject* kw, F body) {
  return guarded([&]() -> PyObject* {
    if (!a.match(args, kw)) return nullptr;
    auto b = Borrow::shared(self);
    if (!b) return nullptr;
    // The body gets a const reference, so a shared reader cannot edit the core while other shared
    // readers hold it.
    return body(static_cast<const PathDataCore&>(b->core()));
  });
}

// type_object is the class itself, because parse_def is bound with the type as its self.
PyObject* parse(PyObject* type_object, PyObject* args, PyObject* kw) {
  return guarded([&]() -> PyObject* {
    ArgList a("parse", {"path_data"}, 1);
    std::string_view text;
    if (!a.match(args, kw) || !a.text_view(0, text)) return nullptr;
    // parse is bound to the class itself (see make_pathdata_type).
    auto parsed = PathDataCore::parse(text);
    if (!parsed) return raise(parsed.error());
    // The core stays in a unique_ptr until the Python object exists, so it is freed if allocation
    // fails or returns nullptr.
    auto core = std::make_unique<PathDataCore>(std::move(*parsed));
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(type_object);
    // Allocation goes through the type's own tp_alloc slot, because the type disallows
    // instantiation from Python.
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* obj = alloc ? alloc(type, 0) : nullptr;
    if (!obj) return nullptr;
    as_path(obj)->core = core.release();
    // Both fields are set right after allocation, before the object is returned, so every PathData
    // starts with an owned core and no borrow.
    as_path(obj)->borrow = 0;
    return obj;
  });
}

PyObject* apply_operation(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("apply_operation", {"operation", "decimals"}, 2);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    std::string op;
    std::optional<std::uint64_t> decimals;  // accepted and checked, not used
    if (!a.text(0, op) || !a.opt_count(1, decimals)) return nullptr;
    return done(lirk::apply_operation(core, op));
  });
}

PyObject* transform_method(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("transform", {"matrix"}, 1);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    std::vector<double> values;
    if (!a.float_list(0, values)) return nullptr;
    // affine_from_values checks the list of numbers first; a rejected list raises its error before
    // the path is touched.
    auto m = affine_from_values(values);
    if (!m) return raise(m.error());
    return done(transform(core, AffineMatrix::from_values(*m)));
  });
}

PyObject* translate(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("translate", {"dx", "dy"}, 2);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    double dx = 0, dy = 0;
    if (!a.real(0, dx) || !a.real(1, dy)) return nullptr;
    // Translation matrix in a, b, c, d, e, f order. With dx=2 and dy=3, the point (1,1) maps to
    // (3,4).
    return done(transform(core, AffineMatrix{1.0, 0.0, 0.0, 1.0, dx, dy}));
  });
}

PyObject* scale(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("scale", {"kx", "ky"}, 2);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    double kx = 0, ky = 0;
    if (!a.real(0, kx) || !a.real(1, ky)) return nullptr;
    // Scales each axis about the origin. With kx=2 and ky=0.5, the point (4,4) becomes (8,2); a
    // zero factor collapses that axis.
    return done(transform(core, AffineMatrix{kx, 0.0, 0.0, ky, 0.0, 0.0}));
  });
}

PyObject* rotate(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("rotate", {"ox", "oy", "degrees"}, 3);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    double ox = 0, oy = 0, degrees = 0;
    if (!a.real(0, ox) || !a.real(1, oy) || !a.real(2, degrees)) return nullptr;
    // degrees is converted to radians with kDegToRad before the rotation about (ox, oy) is built.
    return done(transform(core, rotation_about_point(degrees * kDegToRad, ox, oy)));
  });
}

PyObject* set_relative(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("set_relative", {"relative"}, 1);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    bool relative = false;
    if (!a.boolean(0, relative)) return nullptr;
    // Only the flag changes; the segments are untouched. to_string later passes core.relative to
    // the serializer.
    core.relative = relative;
    Py_RETURN_NONE;
  });
}

PyObject* reverse_method(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("reverse", {"item_index"}, 1);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    std::optional<std::uint64_t> index;
    // item_index is required but may be None. None reverses every subpath; a number reverses only
    // the subpath holding the segment with that index.
    if (!a.opt_count(0, index)) return nullptr;
    return done(reverse(core, index));
  });
}

PyObject* change_origin_method(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("change_origin", {"item_index", "subpath"}, 2);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    std::uint64_t index = 0;
    bool subpath = false;
    if (!a.count(0, index)) return nullptr;
    // None leaves subpath false; any other value must convert as a boolean.
    if (a.raw(1) != Py_None && !a.boolean(1, subpath)) return nullptr;
    return done(change_origin(core, index, subpath));
  });
}

PyObject* optimize_method(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("optimize", {"profile"}, 1);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* {
    std::optional<std::string> profile;
    if (!a.opt_text(0, profile)) return nullptr;
    // The std::string in profile outlives the call, so the string_view handed to optimize stays
    // valid. None becomes an empty optional.
    return done(optimize(core, profile ? std::optional<std::string_view>(*profile) : std::nullopt));
  });
}

PyObject* to_cubics_method(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("to_cubics", {}, 0);
  return edit(self, a, args, kw, [&](PathDataCore& core) -> PyObject* { return done(to_cubics(core)); });
}

PyObject* to_string(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("to_string", {"decimals", "minify"}, 0);
  return read(self, a, args, kw, [&](const PathDataCore& core) -> PyObject* {
    // Defaults when omitted: 4 decimals and no minify. check_decimals vets decimals before any
    // text is built.
    std::uint64_t decimals = 4;
    bool minify = false;
    if (!a.count(0, decimals) || !a.boolean(1, minify)) return nullptr;
    if (auto ok = check_decimals(decimals); !ok) return raise(ok.error());
    // The serialized text goes through finite_path_text, and from_result turns its Result into
    // either a Python string or a raised error.
    return from_result(finite_path_text(serialize_path(core.segments, decimals, minify, core.relative, core.options)));
  });
}

PyObject* command_items_json(PyObject* self, PyObject* args, PyObject* kw) {
  ArgList a("command_items_json", {}, 0);
  // Builds the JSON from the segments alone, under a shared borrow, so it can overlap with
  // to_string but not with an edit.
  return read(self, a, args, kw,
              [&](const PathDataCore& core) -> PyObject* { return new_json(command_items(core.segments)); });
}

// CPython stores every method as a PyCFunction. The three-argument function is cast through a
// plain function pointer type to fit that field; METH_KEYWORDS makes CPython call it with its real
// signature.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
constexpr PyCFunction method() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(F));
}

constexpr int kFlags = METH_VARARGS | METH_KEYWORDS;

// The all-null entry ends the array, as CPython requires for a method table.
PyMethodDef methods[] = {
    {"apply_operation", method<apply_operation>(), kFlags, "apply_operation($self, operation, decimals)\n--\n\n"},
    {"transform", method<transform_method>(), kFlags, "transform($self, matrix)\n--\n\n"},
    {"translate", method<translate>(), kFlags, "translate($self, dx, dy)\n--\n\n"},
    {"scale", method<scale>(), kFlags, "scale($self, kx, ky)\n--\n\n"},
    {"rotate", method<rotate>(), kFlags, "rotate($self, ox, oy, degrees)\n--\n\n"},
    {"set_relative", method<set_relative>(), kFlags, "set_relative($self, relative)\n--\n\n"},
    {"reverse", method<reverse_method>(), kFlags, "reverse($self, item_index)\n--\n\n"},
    {"change_origin", method<change_origin_method>(), kFlags, "change_origin($self, item_index, subpath)\n--\n\n"},
    {"optimize", method<optimize_method>(), kFlags, "optimize($self, profile)\n--\n\n"},
    {"to_cubics", method<to_cubics_method>(), kFlags, "to_cubics($self)\n--\n\n"},
    {"to_string", method<to_string>(), kFlags, "to_string($self, decimals=4, minify=False)\n--\n\n"},
    {"command_items_json", method<command_items_json>(), kFlags, "command_items_json($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Deletes the owned core, frees the memory through the type's tp_free slot, then drops the type
// reference that each instance of a heap type holds.
void dealloc(PyObject* self) {
  delete as_path(self)->core;
  PyTypeObject* type = Py_TYPE(self);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_fn(self);
  Py_DECREF(type);
}

PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_methods, methods},
    {Py_tp_doc, const_cast<char*>("")},
    {0, nullptr},
};

// Py_TPFLAGS_DISALLOW_INSTANTIATION makes PathData() raise in Python, so the parse static method
// is the only way to create objects.
PyType_Spec spec = {
    "_lirk.PathData", sizeof(PyPathData), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots,
};

}  // namespace

// The static method parse: a built-in function bound to the class (so it can
// make instances of it) and wrapped as a staticmethod in the class namespace.
PyMethodDef parse_def = {"parse", method<parse>(), kFlags, "parse(path_data)\n--\n\n"};

// Builds the heap type, creates parse as a built-in function bound to that type, wraps it with
// builtins.staticmethod, and stores it as the class attribute parse. It returns a new reference,
// or nullptr with an exception set.
PyObject* make_pathdata_type(PyObject* module) {
  PyObject* type = PyType_FromModuleAndSpec(module, &spec, nullptr);
  if (!type) return nullptr;
  PyObject* module_name = PyModule_GetNameObject(module);
  PyObject* fn = module_name ? PyCFunction_NewEx(&parse_def, type, module_name) : nullptr;
  Py_XDECREF(module_name);
  PyObject* builtins = fn ? PyEval_GetBuiltins() : nullptr;  // borrowed
  PyObject* wrap = builtins ? PyDict_GetItemString(builtins, "staticmethod") : nullptr;  // borrowed
  // Covers the case where builtins has no staticmethod entry and no error is pending, so a null
  // return always carries an exception.
  if (fn && !wrap && !PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "staticmethod is not available");
  PyObject* sm = wrap ? PyObject_CallFunctionObjArgs(wrap, fn, nullptr) : nullptr;
  Py_XDECREF(fn);
  // Every failure along the chain ends here as a null pointer. The type reference is dropped so
  // the partly built type does not leak.
  if (!sm || PyObject_SetAttrString(type, "parse", sm) < 0) {
    Py_XDECREF(sm);
    Py_DECREF(type);
    return nullptr;
  }
  Py_DECREF(sm);
  return type;
}

}  // namespace lirk::py
