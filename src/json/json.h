// JSON values, their reader and their two printers.
//
// Integers are kept apart from floats by how the literal was written: a
// literal without fraction or exponent is an integer (unsigned 64-bit range
// for non-negative values, signed 64-bit for negative ones; a larger integer
// literal reads as a float). Objects keep their members in source order (so
// typed readers can report duplicates and faults in order); the printers
// always write object keys in ascending byte order.
//
// Every value read from text remembers where it stood, so typed readers can
// place their faults: "{what} at line {line} column {column}".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace lirk::json {

class JsonValue;

using Array = std::vector<JsonValue>;

struct Member;
using Object = std::vector<Member>;

// A place in the source text: line from 1, column counting bytes from 1
// (0 when nothing of the line was read).
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

class JsonValue {
 public:
  enum class Kind { Null, Bool, PosInt, NegInt, Float, String, Array, Object };

  JsonValue() noexcept {}
  JsonValue(std::nullptr_t) noexcept {}
  JsonValue(bool b) noexcept : kind_(Kind::Bool) { u_.b = b; }
  JsonValue(int v) noexcept { set_int(v); }
  JsonValue(long v) noexcept { set_int(v); }
  JsonValue(long long v) noexcept { set_int(v); }
  JsonValue(unsigned v) noexcept : JsonValue(static_cast<unsigned long long>(v)) {}
  JsonValue(unsigned long v) noexcept : JsonValue(static_cast<unsigned long long>(v)) {}
  JsonValue(unsigned long long v) noexcept : kind_(Kind::PosInt) { u_.u = v; }
  JsonValue(double v) noexcept : kind_(Kind::Float) { u_.d = v; }
  JsonValue(std::string s) noexcept : kind_(Kind::String) { new (&u_.s) std::string(std::move(s)); }
  JsonValue(std::string_view s) : JsonValue(std::string(s)) {}
  JsonValue(const char* s) : JsonValue(std::string(s)) {}
  JsonValue(Array a) noexcept;
  JsonValue(Object o) noexcept;

  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept : pos(other.pos), end(other.end) { take(other); }
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() {
    if (kind_ >= Kind::String) release();
  }

  // An empty array or object (defined below, where Member is complete).
  static JsonValue array();
  static JsonValue object();

  Kind kind() const { return kind_; }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_integer() const { return kind() == Kind::PosInt || kind() == Kind::NegInt; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; each requires the matching kind (std::bad_variant_access otherwise).
  bool as_bool() const { return need(Kind::Bool).u_.b; }
  std::uint64_t as_pos_int() const { return need(Kind::PosInt).u_.u; }
  std::int64_t as_neg_int() const { return need(Kind::NegInt).u_.i; }
  double as_float() const { return need(Kind::Float).u_.d; }
  // Any number as a 64-bit float.
  double as_number() const;
  const std::string& as_string() const { return need(Kind::String).u_.s; }
  const Array& as_array() const { return need(Kind::Array).u_.a; }
  Array& as_array() { return need(Kind::Array).u_.a; }
  const Object& as_object() const { return need(Kind::Object).u_.o; }
  Object& as_object() { return need(Kind::Object).u_.o; }

  // Object helpers. `find` returns the value of the last member of that key,
  // or null (also when this value is no object).
  const JsonValue* find(std::string_view key) const;
  // Sets a key of an object value: replaces the value of an existing key,
  // appends a new one otherwise.
  JsonValue& set(std::string_view key, JsonValue value);
  // Appends to an array value.
  JsonValue& push(JsonValue value);

  // Where the value stood in the text it was read from: for a scalar the last
  // byte of its literal, for an array or object the byte before its bracket
  // (the place a fault about its kind is reported), and `end` the closing
  // bracket. Values built in code have zero positions.
  Pos pos;
  Pos end;

  // Equal kinds and equal contents; objects compare as the printers see them
  // (by key, the last member of a key counting). Positions are not compared.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  void set_int(long long v) {
    if (v < 0) {
      kind_ = Kind::NegInt;
      u_.i = v;
    } else {
      kind_ = Kind::PosInt;
      u_.u = static_cast<std::uint64_t>(v);
    }
  }
  const JsonValue& need(Kind k) const {
    if (kind_ != k) [[unlikely]]
      bad_access();
    return *this;
  }
  JsonValue& need(Kind k) {
    if (kind_ != k) [[unlikely]]
      bad_access();
    return *this;
  }
  [[noreturn]] static void bad_access();
  // Moves the content of `other` into this value, which holds none, and
  // leaves `other` null.
  void take(JsonValue& other) noexcept {
    kind_ = other.kind_;
    if (kind_ >= Kind::String) {
      take_owned(other);
    } else {
      u_.u = other.u_.u;  // the scalars share these eight bytes
    }
  }
  void take_owned(JsonValue& other) noexcept;
  // Destroys a string, array or object content.
  void release() noexcept;

  Kind kind_ = Kind::Null;
  union Storage {
    Storage() noexcept : u(0) {}
    ~Storage() {}
    bool b;
    std::uint64_t u;
    std::int64_t i;
    double d;
    std::string s;
    Array a;
    Object o;
  } u_;
};

struct Member {
  std::string key;
  JsonValue value;
  Pos key_pos;  // the closing quote of the key
  friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

inline JsonValue JsonValue::array() { return JsonValue(Array{}); }
inline JsonValue JsonValue::object() { return JsonValue(Object{}); }

// Reads one JSON value filling the whole text (white space around it allowed).
// Faults read "{what} at line {line} column {column}".
Result<JsonValue> parse(std::string_view text);

// Compact text: no white space, keys in ascending byte order (a key that an
// object holds more than once is written once, with its last value).
std::string to_compact(const JsonValue& value);
// Indented text: two spaces per level, ": " after keys, one element per line,
// empty containers as their two brackets.
std::string to_pretty(const JsonValue& value);

// The shortest text of a float by the JSON number rules (always a fraction or
// an exponent; scientific outside decimal exponents -5..15; null when not finite).
void append_float(std::string& out, double value);
// (A string literal is written by append_json_quoted of base/quoted.h.)

// ---- Typed record reading -------------------------------------------------
//
// Faults are LirkErrors whose text already holds the position:
//   "invalid type: {found}, expected {expected} at line L column C"
//   "missing field `{}` at ..."   "duplicate field `{}` at ..."

// "{what} at line {pos.line} column {pos.column}"
LirkError fault_at(std::string_view what, Pos pos);
// The "invalid type" fault for `value`, e.g. invalid type: string "3", expected usize
LirkError invalid_type(const JsonValue& value, std::string_view expected);
// The "invalid value" fault, e.g. invalid value: integer `256`, expected u8
LirkError invalid_value(const JsonValue& value, std::string_view expected);
// How a value is named in faults: null, boolean `true`, integer `5`,
// floating point `2.5`, string "a", sequence, map.
std::string describe(const JsonValue& value);

// Scalar readers. `expected` texts follow the record conventions.
Result<std::string> read_string(const JsonValue& v);                     // "a string"
Result<bool> read_bool(const JsonValue& v);                              // "a boolean"
Result<std::uint64_t> read_count(const JsonValue& v);                    // "usize"
Result<std::uint8_t> read_u8(const JsonValue& v);                        // "u8"
Result<std::uint32_t> read_u32(const JsonValue& v);                      // "u32"
Result<std::int64_t> read_i64(const JsonValue& v);                       // "i64"
Result<double> read_f64(const JsonValue& v);                             // "f64"
Result<std::vector<std::string>> read_string_list(const JsonValue& v);   // "a sequence" of "a string"
Result<std::vector<double>> read_f64_list(const JsonValue& v);           // "a sequence" of "f64"

// Stores a read value into `out`, or passes the fault on: the body of most
// Field readers, e.g. [&](const JsonValue& v) { return store(read_bool(v), rec.flag); }.
template <class T>
Result<void> store(Result<T>&& r, T& out) {
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

// Null means absent; any other value is read by `read`.
template <class T, class F>
Result<std::optional<T>> read_optional(const JsonValue& v, F read) {
  if (v.is_null()) return std::optional<T>();
  auto r = read(v);
  if (!r) return std::unexpected(r.error());
  return std::optional<T>(std::move(*r));
}

// A sequence whose items are read by `read`.
template <class T, class F>
Result<std::vector<T>> read_list(const JsonValue& v, F read) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.as_array().size());
  for (const JsonValue& item : v.as_array()) {
    auto r = read(item);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// One field of a record: its name, whether it must be given, and how its value
// is read into the record under construction.
struct Field {
  std::string_view name;
  std::function<Result<void>(const JsonValue&)> read;
  bool required = false;
};
// The value of `required` for a field that must be given.
inline constexpr bool kRequired = true;

// Reads a record given as an object (keys are field names; unknown keys are
// ignored; a field given twice is "duplicate field"; a required field left out
// is "missing field") or as an array (values in field order; trailing fields
// may be left out; a required field left out or surplus values are "invalid
// length"). Any other value is "invalid type: ..., expected struct {record}".
// Fields are read in source order; the first fault wins.
Result<void> read_record(const JsonValue& v, std::string_view record, std::span<const Field> fields);

}  // namespace lirk::json
