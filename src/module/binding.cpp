// Argument matching and conversion, result conversion and failures.
#include "module/binding.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/limits.h"
#include "svg/thread_state.h"

namespace lirk::py {

namespace {

// Gets the name through PyType_GetName. If that fails, the error is cleared and "object" is used,
// so a message built from this name never carries an exception from the lookup itself.
std::string type_name(PyObject* o) {
  PyObject* name = PyType_GetName(Py_TYPE(o));
  if (!name) {
    PyErr_Clear();
    return "object";
  }
  Py_ssize_t n = 0;
  // The UTF-8 buffer belongs to `name`, so it is copied into `out` before the reference is dropped
  // below.
  const char* s = PyUnicode_AsUTF8AndSize(name, &n);
  std::string out = s ? std::string(s, static_cast<std::size_t>(n)) : std::string("object");
  if (!s) PyErr_Clear();
  Py_DECREF(name);
  return out;
}

// Sets a TypeError such as "d must be str, not int" and returns false, so callers can write
// `return type_error(...)`.
bool type_error(const char* param, const char* expected, PyObject* o) {
  std::string msg = cat(param, " must be ", expected, ", not ", type_name(o));
  PyErr_SetString(PyExc_TypeError, msg.c_str());
  return false;
}

// NumPy's boolean scalar converts through its __bool__; nothing else but
// True and False is a boolean here.
bool is_numpy_bool(PyObject* o) {
  // Takes the type's `__module__` and accepts only "numpy" with a type name of "bool_" or "bool".
  // Every failed look-up is cleared and counts as "not a NumPy bool", so the caller's own
  // TypeError follows with no stray exception pending.
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
  PyObject* mod = PyObject_GetAttrString(type, "__module__");
  if (!mod) {
    PyErr_Clear();
    return false;
  }
  bool ok = false;
  const char* m = PyUnicode_Check(mod) ? PyUnicode_AsUTF8AndSize(mod, nullptr) : nullptr;
  if (m && std::strcmp(m, "numpy") == 0) {
    std::string n = type_name(o);
    ok = n == "bool_" || n == "bool";
  }
  if (!m) PyErr_Clear();
  Py_DECREF(mod);
  return ok;
}

bool text_of(PyObject* o, const char* param, std::string& out) {
  // Only str is accepted. A str that cannot be encoded as UTF-8 fails with the exception Python
  // sets.
  if (!PyUnicode_Check(o)) return type_error(param, "str", o);
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) return false;
  out.assign(s, static_cast<std::size_t>(n));
  return true;
}

bool count_of(PyObject* o, const char* param, std::uint64_t& out) {
  // Floats are turned away here so they get the same "must be an integer" message as other wrong
  // types, before PyNumber_Index can raise its own.
  if (PyFloat_Check(o)) return type_error(param, "an integer", o);
  PyObject* idx = PyNumber_Index(o);
  if (!idx) return false;
  // Negative values and values above 2^64-1 raise OverflowError.
  unsigned long long v = PyLong_AsUnsignedLongLong(idx);
  Py_DECREF(idx);
  // -1 cast is also the valid value 18446744073709551615, so only a pending error marks a failure.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool real_of(PyObject* o, double& out) {
  // Ints, bools and anything with `__float__` convert. A true -1.0 is a valid result, so the
  // pending error decides, as in count_of.
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool bool_of(PyObject* o, const char* param, bool& out) {
  // Integers such as 0 and 1 are not booleans here; only the two singletons and NumPy's bool pass.
  if (o == Py_True || o == Py_False) {
    out = o == Py_True;
    return true;
  }
  if (is_numpy_bool(o)) {
    int t = PyObject_IsTrue(o);
    if (t < 0) return false;
    out = t != 0;
    return true;
  }
  return type_error(param, "a bool", o);
}

template <class T, class F>
bool list_of(PyObject* o, const char* param, std::vector<T>& out, F item) {
  // A str is a sequence but is rejected, so "abc" is not read as three items.
  if (PyUnicode_Check(o) || !PySequence_Check(o)) return type_error(param, "a sequence", o);
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return false;
  std::vector<T> values;
  // The length comes from the object itself and may promise more items than
  // it has, so only a bounded room is taken ahead; the list grows as read.
  values.reserve(std::min(static_cast<std::size_t>(n), limits::kSequenceReserveItems));
  // Reads up to the reported length. An object that turns out shorter makes PySequence_GetItem
  // fail with its exception set. `out` is written only after every item has converted, so a
  // failure leaves it as it was.
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* it = PySequence_GetItem(o, i);
    if (!it) return false;
    T v{};
    bool ok = item(it, v);
    Py_DECREF(it);
    if (!ok) return false;
    values.push_back(std::move(v));
  }
  out = std::move(values);
  return true;
}

// Adds "while processing '{param}'" as a note to the pending exception.
void add_param_note(const char* param) {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  // The exception is fetched and normalized so that `add_note` can be called on a real exception
  // object.
  PyErr_Fetch(&type, &value, &tb);
  if (!type) return;
  PyErr_NormalizeException(&type, &value, &tb);
  if (value) {
    std::string note = cat("while processing '", param, "'");
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    // If `add_note` is missing or fails, its error is cleared so that the original exception
    // survives unchanged.
    if (r) Py_DECREF(r);
    else PyErr_Clear();
    // Attaches the fetched traceback to the object so that the object carries it too.
    if (tb) PyException_SetTraceback(value, tb);
  }
  PyErr_Restore(type, value, tb);
}

bool to_float_list(PyObject* o, const char* param, std::vector<double>& out) {
  // The note is added on every failure: a wrong container type, a bad item or a failed read.
  if (list_of<double>(o, param, out, [](PyObject* it, double& v) { return real_of(it, v); })) return true;
  add_param_note(param);
  return false;
}
bool to_text_list(PyObject* o, const char* param, std::vector<std::string>& out) {
  if (list_of<std::string>(o, param, out, [param](PyObject* it, std::string& v) { return text_of(it, param, v); }))
    return true;
  add_param_note(param);
  return false;
}

}  // namespace

// `values_` starts with one null per name. Null means "not given", and the converters below leave
// their output untouched for such slots.
ArgList::ArgList(const char* function, std::initializer_list<const char*> names, std::size_t required)
    : function_(function), names_(names), required_(required), values_(names.size(), nullptr) {}

// Positional arguments fill slots first, then keywords. Every stored object is a borrowed
// reference, valid only while the call's tuple and dict live. For example, with names
// {"d","decimals"} and one required, f(decimals=2) fails with "missing required argument 'd' (pos
// 1)".
bool ArgList::match(PyObject* args, PyObject* kwargs) {
  const std::size_t n = names_.size();
  Py_ssize_t npos = args ? PyTuple_Size(args) : 0;
  if (npos < 0) return false;
  // With two names, f(1, 2, 3) gives "takes at most 2 arguments (3 given)".
  if (static_cast<std::size_t>(npos) > n) {
    if (n == 0) {
      PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", function_, npos);
    } else {
      PyErr_Format(PyExc_TypeError, "%s() takes at most %zu argument%s (%zd given)", function_, n, n == 1 ? "" : "s",
                   npos);
    }
    return false;
  }
  for (Py_ssize_t i = 0; i < npos; ++i) values_[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);
  if (kwargs && PyDict_Size(kwargs) > 0) {
    if (n == 0) {
      PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments", function_);
      return false;
    }
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t it = 0;
    while (PyDict_Next(kwargs, &it, &key, &value)) {
      if (!PyUnicode_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "keywords must be strings");
        return false;
      }
      const char* k = PyUnicode_AsUTF8AndSize(key, nullptr);
      if (!k) return false;
      std::size_t found = n;
      for (std::size_t j = 0; j < n; ++j) {
        if (std::strcmp(names_[j], k) == 0) {
          found = j;
          break;
        }
      }
      if (found == n) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", function_, k);
        return false;
      }
      // Dict keys are unique, so a filled slot here can only have come from a positional argument.
      if (values_[found]) {
        PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)", function_, k,
                     found + 1);
        return false;
      }
      values_[found] = value;
    }
  }
  // Only the first `required_` names are checked; later ones may stay null.
  for (std::size_t j = 0; j < required_; ++j) {
    if (!values_[j]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", function_, names_[j], j + 1);
      return false;
    }
  }
  return true;
}

// Returns false so that each converter can end its chain with `|| note(i)`.
bool ArgList::note(std::size_t i) {
  add_param_note(names_[i]);
  return false;
}

bool ArgList::text(std::size_t i, std::string& out) {
  // An absent argument yields true and leaves `out` as it was, so callers set defaults beforehand.
  return !values_[i] || text_of(values_[i], names_[i], out) || note(i);
}
// The view points into the str's own UTF-8 buffer and stays valid only while that argument object
// lives.
bool ArgList::text_view(std::size_t i, std::string_view& out) {
  if (!values_[i]) return true;
  // type_error returns false, so the note is always added after it.
  if (!PyUnicode_Check(values_[i])) return type_error(names_[i], "str", values_[i]) || note(i);
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(values_[i], &n);
  if (!s) return note(i);
  out = std::string_view(s, static_cast<std::size_t>(n));
  return true;
}
bool ArgList::count(std::size_t i, std::uint64_t& out) {
  return !values_[i] || count_of(values_[i], names_[i], out) || note(i);
}
bool ArgList::real(std::size_t i, double& out) { return !values_[i] || real_of(values_[i], out) || note(i); }
bool ArgList::boolean(std::size_t i, bool& out) {
  return !values_[i] || bool_of(values_[i], names_[i], out) || note(i);
}
bool ArgList::float_list(std::size_t i, std::vector<double>& out) {
  // `note` is not chained here because to_float_list already adds the note; chaining it would add
  // it twice.
  return !values_[i] || to_float_list(values_[i], names_[i], out);
}
bool ArgList::text_list(std::size_t i, std::vector<std::string>& out) {
  return !values_[i] || to_text_list(values_[i], names_[i], out);
}
namespace {

// A parameter of a kind "X or None": None gives nothing, anything else is
// converted by `convert`. Returns false with the exception set.
template <class T, class F>
bool optional_of(PyObject* o, std::optional<T>& out, F convert) {
  // None clears `out` even when the caller preset a default in it.
  if (o == Py_None) {
    out.reset();
    return true;
  }
  T v{};
  if (!convert(o, v)) return false;
  out = std::move(v);
  return true;
}

}  // namespace

bool ArgList::opt_text(std::size_t i, std::optional<std::string>& out) {
  const char* name = names_[i];
  return !values_[i] ||
         optional_of(values_[i], out, [name](PyObject* o, std::string& v) { return text_of(o, name, v); }) || note(i);
}
bool ArgList::opt_count(std::size_t i, std::optional<std::uint64_t>& out) {
  const char* name = names_[i];
  return !values_[i] ||
         optional_of(values_[i], out, [name](PyObject* o, std::uint64_t& v) { return count_of(o, name, v); }) ||
         note(i);
}
bool ArgList::opt_real(std::size_t i, std::optional<double>& out) {
  // real_of takes no parameter name, so it is passed as it stands.
  return !values_[i] || optional_of(values_[i], out, real_of) || note(i);
}

void prepare_thread() {
  // After the first call of a thread this is one look-up of thread-local
  // storage and a branch: 3 to 4 ns a call (measured over 10^8 calls against
  // an empty call, in a library loaded at run time as this module is), where
  // the cheapest module function costs some 500 ns.
  thread_local bool ready = false;
  // Once per thread: `ready` is thread-local, so every new thread goes through the setup once.
  if (ready) [[likely]]
    return;
  // Reading the runtime's exception state makes it; the read is kept, as the
  // library declares the function free of side effects.
  [[maybe_unused]] volatile int pending = std::uncaught_exceptions();
  svg::prepare_thread_state();
  // Set only after the setup returns, so a setup that throws is tried again on the thread's next
  // call.
  ready = true;
}

// Six values are taken in SVG order a b c d e f. Nine are read as the rows [a c e; b d f; …], and
// the bottom row is not read. For example, [1,0,5, 0,1,7, 0,0,1] gives {1,0,0,1,5,7}, a
// translation by (5,7).
Result<std::array<double, 6>> affine_from_values(const std::vector<double>& v) {
  if (v.size() == 6) return std::array<double, 6>{v[0], v[1], v[2], v[3], v[4], v[5]};
  if (v.size() == 9) return std::array<double, 6>{v[0], v[3], v[1], v[4], v[2], v[5]};
  return fail("matrix must contain 6 SVG affine values or 9 row-major 3x3 values");
}

PyObject* new_text(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
PyObject* new_float(double v) { return PyFloat_FromDouble(v); }
namespace {

// A new list of one new object per item, made by `make`.
template <class T, class F>
PyObject* new_list(const std::vector<T>& items, F make) {
  // PyList_SetItem takes over each item's reference, so items are not released one by one. On
  // failure, releasing the list frees the items already placed.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

}  // namespace

PyObject* new_float_list(const std::vector<double>& v) { return new_list(v, PyFloat_FromDouble); }
// One inner list per row, each built by new_float_list.
PyObject* new_float_table(const std::vector<std::vector<double>>& rows) { return new_list(rows, new_float_list); }
// The value is returned as its compact JSON text in a str.
PyObject* new_json(const json::JsonValue& v) { return new_text(json::to_compact(v)); }

// Returns null so that callers can `return raise_value_error(...)`. If the message cannot be
// turned into a str, the exception from that attempt is left pending instead.
PyObject* raise_value_error(std::string_view message) {
  PyObject* text = new_text(message);
  if (!text) return nullptr;
  PyErr_SetObject(PyExc_ValueError, text);
  Py_DECREF(text);
  return nullptr;
}

}  // namespace lirk::py
