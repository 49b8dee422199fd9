/*
 * Parses JSON text into JsonValue trees, prints them back in compact or indented form, and checks
 * parsed values against expected kinds and record layouts, with errors that carry a line and
 * column. The Reader walks the text once with an explicit stack of open containers instead of
 * recursion, so nesting depth is capped only by limits::kMaxJsonDepth. The printer also uses its
 * own stack and prints object members in ascending byte order of their keys, keeping only the last
 * of any repeated key. That same order decides object equality, so member order and shadowed
 * duplicates never make two objects differ. The typed readers at the end turn a value into
 * numbers, strings, lists or record fields, and report a mismatch at the value's stored position.
 */
#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/quoted.h"
#include "base/unicode.h"

namespace lirk::json {

// ---- Values ---------------------------------------------------------------

JsonValue::JsonValue(Array a) noexcept : kind_(Kind::Array) { new (&u_.a) Array(std::move(a)); }

JsonValue::JsonValue(Object o) noexcept : kind_(Kind::Object) { new (&u_.o) Object(std::move(o)); }

// Strings, arrays and objects are deep-copied; every scalar kind is copied through the `u` member
// of the union. The source positions are copied too.
JsonValue::JsonValue(const JsonValue& other) : pos(other.pos), end(other.end) {
  switch (other.kind_) {
    case Kind::String: new (&u_.s) std::string(other.u_.s); break;
    case Kind::Array: new (&u_.a) Array(other.u_.a); break;
    case Kind::Object: new (&u_.o) Object(other.u_.o); break;
    default: u_.u = other.u_.u;
  }
  kind_ = other.kind_;
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  // Builds the whole copy first and only then moves it in, so if copying throws, this value keeps
  // its old content.
  if (this != &other) *this = JsonValue(other);
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this == &other) return *this;
  // `other` may live inside this value: take it out before releasing.
  JsonValue moved(std::move(other));
  // Only String, Array and Object own memory, and they are the kinds at or after String, so
  // scalars need no release.
  if (kind_ >= Kind::String) release();
  pos = moved.pos;
  end = moved.end;
  take(moved);
  return *this;
}

// Moves the payload of the kind this value already holds, so kind_ must already match other's
// kind. Any kind other than String or Array is treated as Object, so only owning kinds may come
// here. Afterwards `other` is released and left as Null.
void JsonValue::take_owned(JsonValue& other) noexcept {
  switch (kind_) {
    case Kind::String: new (&u_.s) std::string(std::move(other.u_.s)); break;
    case Kind::Array: new (&u_.a) Array(std::move(other.u_.a)); break;
    default: new (&u_.o) Object(std::move(other.u_.o)); break;
  }
  other.release();
}

void JsonValue::release() noexcept {
  switch (kind_) {
    case Kind::String: u_.s.~basic_string(); break;
    case Kind::Array: u_.a.~Array(); break;
    case Kind::Object: u_.o.~Object(); break;
    default: break;
  }
  kind_ = Kind::Null;
}

void JsonValue::bad_access() { throw std::bad_variant_access(); }

namespace {
bool same_members(const Object& a, const Object& b);
}  // namespace

// Kinds must match, so integer `1` and floating point `1.0` differ. Floats compare with ==, so
// -0.0 equals 0.0 and NaN equals nothing. Objects compare through same_members, which ignores
// member order and shadowed duplicate keys.
bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonValue::Kind::Null: return true;
    case JsonValue::Kind::Bool: return a.u_.b == b.u_.b;
    case JsonValue::Kind::PosInt: return a.u_.u == b.u_.u;
    case JsonValue::Kind::NegInt: return a.u_.i == b.u_.i;
    case JsonValue::Kind::Float: return a.u_.d == b.u_.d;
    case JsonValue::Kind::String: return a.u_.s == b.u_.s;
    case JsonValue::Kind::Array: return a.u_.a == b.u_.a;
    case JsonValue::Kind::Object: return same_members(a.u_.o, b.u_.o);
  }
  return false;
}

// Integers are widened to double; any other kind goes to as_float.
double JsonValue::as_number() const {
  switch (kind()) {
    case Kind::PosInt: return static_cast<double>(as_pos_int());
    case Kind::NegInt: return static_cast<double>(as_neg_int());
    default: return as_float();
  }
}

// Searches from the back, so with a repeated key the last member wins, the same member printing
// keeps. A non-object gives nullptr rather than failing.
const JsonValue* JsonValue::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& members = u_.o;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

// Replaces the value of the last member with this key, which keeps its place and key position.
// Only when no member has the key is a new one appended, with a default key position.
JsonValue& JsonValue::set(std::string_view key, JsonValue value) {
  Object& members = as_object();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) {
      it->value = std::move(value);
      return it->value;
    }
  }
  members.push_back(Member{std::string(key), std::move(value), {}});
  return members.back().value;
}

JsonValue& JsonValue::push(JsonValue value) {
  Array& items = as_array();
  items.push_back(std::move(value));
  return items.back();
}

// ---- Printers -------------------------------------------------------------

void append_float(std::string& out, double value) {
  // NaN and infinities have no JSON form and print as null.
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The shortest round-trip digits in scientific form: d[.ddd]e±XX.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* last = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  // A shortest round-trip double has at most 17 significant digits, so 20 slots hold them.
  char digits[20];
  int count = 0;
  const char* e = p;
  while (e < last && *e != 'e') {
    if (*e != '.') digits[count++] = *e;
    ++e;
  }
  int exponent = 0;
  // to_chars writes the exponent as e+XX or e-XX; a '+' is skipped because from_chars does not
  // take it.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, last, exponent);

  // Decimal exponents from -5 to 15 print in positional form. For 0.001 ("1e-03") the output is
  // "0." then two zeros then "1". For 123.45 ("1.2345e+02") whole is 3, giving "123" "." "45". For
  // 1e15 the single digit is padded with 15 zeros and ".0", so a float never prints like an
  // integer.
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<std::size_t>(count));
    } else {
      const int whole = exponent + 1;
      if (count <= whole) {
        out.append(digits, static_cast<std::size_t>(count));
        out.append(static_cast<std::size_t>(whole - count), '0');
        out.append(".0");
      } else {
        out.append(digits, static_cast<std::size_t>(whole));
        out.push_back('.');
        out.append(digits + whole, static_cast<std::size_t>(count - whole));
      }
    }
    return;
  }
  // Outside that range the output is scientific with an unpadded exponent: 1e16 prints "1e+16" and
  // 1.5e-7 prints "1.5e-7".
  out.push_back(digits[0]);
  if (count > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(count - 1));
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char exp_text[8];
  const auto exp_end = std::to_chars(exp_text, exp_text + sizeof exp_text, exponent < 0 ? -exponent : exponent);
  out.append(exp_text, exp_end.ptr);
}

namespace {

template <class Int>
void append_int(std::string& out, Int v) {
  // 24 bytes hold any 64-bit integer, with its sign.
  char text[24];
  const auto res = std::to_chars(text, text + sizeof text, v);
  out.append(text, res.ptr);
}

}  // namespace

namespace {

// The members of an object in printing order: ascending byte order of the
// keys, one member per key (the last one given, as `find` sees it).
std::vector<const Member*> printing_order(const Object& members) {
  // Members that are already in strictly ascending key order cannot hold duplicates, so they are
  // returned as given, without sorting.
  std::vector<const Member*> order;
  order.reserve(members.size());
  for (const Member& m : members) order.push_back(&m);
  const auto by_key = [](const Member* a, const Member* b) { return a->key < b->key; };
  bool strictly_sorted = true;
  for (std::size_t i = 1; i < order.size() && strictly_sorted; ++i) {
    strictly_sorted = order[i - 1]->key < order[i]->key;
  }
  if (strictly_sorted) return order;
  // The sort is stable, so equal keys stay in input order and the last of each run is the one
  // kept. For keys b, a, b the sorted order is a, b(first), b(last), and the result is a, b(last).
  std::stable_sort(order.begin(), order.end(), by_key);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
    order[kept++] = order[i];
  }
  order.resize(kept);
  return order;
}

// Objects are equal when they print the same keys with equal values.
bool same_members(const Object& a, const Object& b) {
  // Both sides are reduced to printing order, so {"a":1,"a":2} equals {"a":2} and {"x":1,"y":2}
  // equals {"y":2,"x":1}.
  const auto left = printing_order(a);
  const auto right = printing_order(b);
  if (left.size() != right.size()) return false;
  for (std::size_t k = 0; k < left.size(); ++k) {
    if (left[k]->key != right[k]->key || !(left[k]->value == right[k]->value)) return false;
  }
  return true;
}

// Arrays and objects arrive here only when empty; non-empty ones are opened by write_value.
void append_scalar(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: out.append("null"); break;
    case JsonValue::Kind::Bool: out.append(v.as_bool() ? "true" : "false"); break;
    case JsonValue::Kind::PosInt: append_int(out, v.as_pos_int()); break;
    case JsonValue::Kind::NegInt: append_int(out, v.as_neg_int()); break;
    case JsonValue::Kind::Float: append_float(out, v.as_float()); break;
    case JsonValue::Kind::String: append_json_quoted(out, v.as_string()); break;
    case JsonValue::Kind::Array: out.append("[]"); break;
    case JsonValue::Kind::Object: out.append("{}"); break;
  }
}

enum class Layout : std::uint8_t { compact, pretty };

// Writes a value with an explicit stack of open containers.
void write_value(std::string& out, const JsonValue& root, Layout layout) {
  const bool pretty = layout == Layout::pretty;
  struct Frame {
    const JsonValue* value;
    std::size_t next = 0;
    std::vector<const Member*> members;  // objects only, in printing order
  };
  std::vector<Frame> stack;
  // Indents two spaces per depth.
  const auto newline = [&](std::size_t depth) {
    out.push_back('\n');
    out.append(2 * depth, ' ');
  };
  const JsonValue* cur = &root;
  while (cur != nullptr) {
    if (cur->is_array() && !cur->as_array().empty()) {
      out.push_back('[');
      stack.push_back(Frame{cur, 0, {}});
    } else if (cur->is_object() && !cur->as_object().empty()) {
      out.push_back('{');
      stack.push_back(Frame{cur, 0, printing_order(cur->as_object())});
    } else {
      append_scalar(out, *cur);
    }
    cur = nullptr;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const bool is_array = f.value->is_array();
      const std::size_t count = is_array ? f.value->as_array().size() : f.members.size();
      if (f.next < count) {
        if (f.next > 0) out.push_back(',');
        // In pretty form, {"a":[1]} prints as "{", then newline and two spaces, "\"a\": [", then
        // newline and four spaces, "1", then "]" and "}" each on its own line at the parent's
        // indent.
        if (pretty) newline(stack.size());
        if (is_array) {
          cur = &f.value->as_array()[f.next];
        } else {
          const Member* m = f.members[f.next];
          append_json_quoted(out, m->key);
          out.append(pretty ? ": " : ":");
          cur = &m->value;
        }
        ++f.next;
        break;
      }
      // The closing bracket lines up with the line that opened the container, one level out.
      if (pretty) newline(stack.size() - 1);
      out.push_back(is_array ? ']' : '}');
      stack.pop_back();
    }
  }
}

}  // namespace

std::string to_compact(const JsonValue& value) {
  std::string out;
  write_value(out, value, Layout::compact);
  return out;
}

std::string to_pretty(const JsonValue& value) {
  std::string out;
  write_value(out, value, Layout::pretty);
  return out;
}

// ---- Reader ---------------------------------------------------------------

namespace {

// Saturates at the largest 32-bit value, so huge lines or columns still give a position instead of
// wrapping.
std::uint32_t clamp32(std::size_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

// A reader over one text. Containers are read with an explicit stack of open
// arrays and objects; the items of every open container wait on one shared
// stack and move into an exactly sized vector when their container closes.
// Every value is built where it is kept, so scalars are never moved around.
class Reader {
 public:
  // Only points into the text, so the text must outlive the Reader.
  explicit Reader(std::string_view text) : b_(text.data()), n_(text.size()) {}

  Result<JsonValue> run();

 private:
  // One open container. `first` marks where its items begin on the shared stack; when it closes,
  // everything from there to the top is its own.
  struct Open {
    bool is_array;
    Pos pos;                 // the byte before its bracket
    std::size_t first;       // its first item on items_ or members_
    std::string key = {};    // objects: the key whose value is being read
    Pos key_pos = {};
  };

  // A fault at the byte at `index`: its line, and its column counted from 1.
  std::unexpected<LirkError> fault(std::string_view what, std::size_t index) const {
    return fault_before(what, index, index + 1);
  }
  // A fault at the end of the text: the last line and its length in bytes.
  std::unexpected<LirkError> eof(std::string_view what) const { return fault_before(what, n_, n_); }

  // The line holds the byte before `lines_end`; the column counts the bytes of
  // that line before `offset`.
  std::unexpected<LirkError> fault_before(std::string_view what, std::size_t lines_end, std::size_t offset) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    const char* const end = b_ + lines_end;
    for (const char* p = b_; p != end;) {
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      ++line;
      ++p;
      line_start = static_cast<std::size_t>(p - b_);
    }
    return std::unexpected(fault_at(what, Pos{clamp32(line), clamp32(offset - line_start)}));
  }

  // The position of the byte before `offset` on the current line.
  Pos pos_at(std::size_t offset) const { return Pos{clamp32(line_), clamp32(offset - line_start_)}; }

  // The only code that counts lines; positions taken later rely on it having seen every newline
  // before them.
  void skip_ws() {
    while (i_ < n_) {
      const char c = b_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else {
        break;
      }
    }
  }

  // Builds a value in the place where the innermost open container keeps its
  // next item (the root when none is open) and gives it its position.
  template <class Arg>
  void place(Arg&& arg, Pos pos, Pos end = {}) {
    JsonValue* v;
    if (open_.empty()) {
      root_ = JsonValue(std::forward<Arg>(arg));
      v = &root_;
    } else if (Open& top = open_.back(); top.is_array) {
      v = &items_.emplace_back(std::forward<Arg>(arg));
    } else {
      v = &members_.emplace_back(std::move(top.key), JsonValue(std::forward<Arg>(arg)), top.key_pos).value;
    }
    v->pos = pos;
    v->end = end;
  }

  Result<void> read_string(std::string& out);
  Result<std::uint32_t> read_hex4();
  Result<void> read_number();
  Result<void> read_ident(const char* rest, JsonValue value);
  Result<void> read_key(Open& open);
  void close();

  const char* b_;
  std::size_t n_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  JsonValue root_;
  std::vector<Open> open_;
  Array items_;
  Object members_;
};

// Any non-hex byte fails at that byte; running out of text reports end of text inside the string.
Result<std::uint32_t> Reader::read_hex4() {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    if (i_ == n_) return eof("EOF while parsing a string");
    const int h = hex_digit_value(b_[i_++]);
    if (h < 0) return fault("invalid escape", i_ - 1);
    v = v * 16 + static_cast<std::uint32_t>(h);
  }
  return v;
}

// Reads a string literal whose opening quote is at i_.
Result<void> Reader::read_string(std::string& out) {
  // Copies plain stretches in bulk, up to the next byte the table flags. After a stretch, a quote
  // ends the string, a backslash starts an escape, and any other flagged byte is rejected as a
  // control character.
  out.clear();
  ++i_;
  for (;;) {
    const std::size_t run = i_;
    while (i_ < n_ && !kJsonEscaped[static_cast<unsigned char>(b_[i_])]) ++i_;
    out.append(b_ + run, i_ - run);
    if (i_ == n_) return eof("EOF while parsing a string");
    const char c = b_[i_++];
    if (c == '"') return {};
    if (c != '\\') return fault("control character (\\u0000-\\u001F) found while parsing a string", i_ - 1);
    if (i_ == n_) return eof("EOF while parsing a string");
    switch (b_[i_++]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto first = read_hex4();
        if (!first) return std::unexpected(first.error());
        std::uint32_t cp = *first;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fault("lone leading surrogate in hex escape", i_ - 1);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A leading surrogate must be followed by the escape of a trailing one.
          for (const char want : {'\\', 'u'}) {
            if (i_ == n_) return eof("EOF while parsing a string");
            if (b_[i_++] != want) return fault("unexpected end of hex escape", i_ - 1);
          }
          auto second = read_hex4();
          if (!second) return std::unexpected(second.error());
          if (*second < 0xDC00 || *second > 0xDFFF) return fault("lone leading surrogate in hex escape", i_ - 1);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return fault("invalid escape", i_ - 1);
    }
  }
}

// Reads a number literal starting at i_ (a minus sign or a digit).
Result<void> Reader::read_number() {
  // The integer part is scanned into a 64-bit magnitude as it goes. Text that is a plain integer
  // and fits becomes an integer kind. Anything with a fraction or exponent, or too large to fit,
  // is converted as a whole by from_chars. A leading zero followed by another digit, such as "01",
  // is rejected.
  const std::size_t start = i_;
  const bool negative = b_[i_] == '-';
  if (negative) ++i_;
  if (i_ == n_) return eof("EOF while parsing a value");
  const std::size_t int_start = i_;
  std::uint64_t mag = 0;
  bool fits = true;
  if (b_[i_] == '0') {
    ++i_;
    if (i_ < n_ && is_ascii_digit(b_[i_])) return fault("invalid number", i_);
  } else if (is_ascii_digit(b_[i_])) {
    do {
      const auto d = static_cast<std::uint64_t>(b_[i_] - '0');
      // Flags the digit that would carry the magnitude past 2^64 - 1, before mag is multiplied.
      // 18446744073709551615 still fits; 18446744073709551616 becomes a double.
      if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
      mag = mag * 10 + d;
      ++i_;
    } while (i_ < n_ && is_ascii_digit(b_[i_]));
  } else {
    return fault("invalid number", i_);
  }
  const std::size_t int_end = i_;
  std::size_t frac_start = i_;
  std::size_t frac_end = i_;
  bool integer = true;
  if (i_ < n_ && b_[i_] == '.') {
    integer = false;
    ++i_;
    if (i_ == n_) return eof("EOF while parsing a value");
    if (!is_ascii_digit(b_[i_])) return fault("invalid number", i_);
    frac_start = i_;
    while (i_ < n_ && is_ascii_digit(b_[i_])) ++i_;
    frac_end = i_;
  }
  std::int64_t exponent = 0;
  if (i_ < n_ && (b_[i_] == 'e' || b_[i_] == 'E')) {
    integer = false;
    ++i_;
    bool exp_negative = false;
    if (i_ < n_ && (b_[i_] == '+' || b_[i_] == '-')) exp_negative = b_[i_++] == '-';
    if (i_ == n_) return eof("EOF while parsing a value");
    if (!is_ascii_digit(b_[i_])) return fault("invalid number", i_);
    while (i_ < n_ && is_ascii_digit(b_[i_])) {
      // The exponent stops growing at about 10^9, far past any double's range, so its int64 cannot
      // overflow.
      if (exponent < 1000000000) exponent = exponent * 10 + (b_[i_] - '0');
      ++i_;
    }
    if (exp_negative) exponent = -exponent;
  }
  // Numbers are positioned at their last character.
  const Pos pos = pos_at(i_);

  if (integer && fits) {
    if (!negative) {
      place(mag, pos);
      return {};
    }
    // "-0" becomes the float -0.0, because no integer kind can hold a negative zero.
    if (mag == 0) {
      place(-0.0, pos);
      return {};
    }
    // Magnitudes up to 2^63 are negated in unsigned arithmetic, so "-9223372036854775808" still
    // becomes the smallest int64.
    if (mag <= std::uint64_t(1) << 63) {
      place(static_cast<std::int64_t>(0 - mag), pos);
      return {};
    }
  }

  double value = 0;
  const auto res = std::from_chars(b_ + start, b_ + i_, value);
  // Example: "1e400" has its lead digit at exponent 0, and 0 + 400 > 0, so it fails. "0.0001e-400"
  // has lead -4, and -4 - 400 <= 0, so it quietly becomes 0.0 with the sign of the text.
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small: tell them apart by the decimal exponent of the
    // first significant digit.
    std::int64_t lead = 0;
    std::size_t k = int_start;
    while (k < int_end && b_[k] == '0') ++k;
    if (k < int_end) {
      lead = static_cast<std::int64_t>(int_end - k) - 1;
    } else {
      k = frac_start;
      while (k < frac_end && b_[k] == '0') ++k;
      lead = -static_cast<std::int64_t>(k - frac_start) - 1;
    }
    if (lead + exponent > 0) return fault("number out of range", i_ - 1);
    value = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || !std::isfinite(value)) {
    return fault("number out of range", i_ - 1);
  }
  place(value, pos);
  return {};
}

// Reads the rest of true, false or null (the first letter is at i_).
Result<void> Reader::read_ident(const char* rest, JsonValue value) {
  // The first letter was matched by run's switch. The value is positioned at its last letter, and
  // a word cut off by the end of the text, such as "nul", reports end of text.
  ++i_;
  for (const char* p = rest; *p != '\0'; ++p) {
    if (i_ == n_) return eof("EOF while parsing a value");
    if (b_[i_++] != *p) return fault("expected ident", i_ - 1);
  }
  place(std::move(value), pos_at(i_));
  return {};
}

// Reads a key whose opening quote is at i_, then the colon after it.
Result<void> Reader::read_key(Open& open) {
  // The key's position is its closing quote, where duplicate-field errors point.
  auto key = read_string(open.key);
  if (!key) return key;
  open.key_pos = pos_at(i_);
  skip_ws();
  if (i_ == n_) return eof("EOF while parsing an object");
  if (b_[i_] != ':') return fault("expected `:`", i_);
  ++i_;
  return {};
}

// Closes the innermost container, whose closing bracket is at i_.
void Reader::close() {
  // The Open is moved out before anything is placed, because place must then find the parent
  // container at the back of open_.
  Open open = std::move(open_.back());
  open_.pop_back();
  // pos_at(i_ + 1) gives the 1-based column of the closing bracket itself.
  const Pos end = pos_at(i_ + 1);
  ++i_;
  if (open.is_array) {
    Array out;
    if (open.first == 0 && items_.size() >= 4096) {
      // A large array that holds every waiting item (the outer list of a
      // big document) takes the stack's buffer instead of a copy of it:
      // callgrind counts 669.7M instructions in parse for a 600 x 600 image
      // in the image JSON form and a list of 300,000 numbers, 699.1M with
      // every array copied out.
      out.swap(items_);
    } else {
      // Items above `first` move into a vector of exactly their count, and the shared stack
      // shrinks back to the parent's items.
      out.assign(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(open.first)),
                 std::make_move_iterator(items_.end()));
      items_.resize(open.first);
    }
    place(std::move(out), open.pos, end);
  } else {
    // Objects are always moved out into an exact-size Object; there is no buffer-taking path for
    // them.
    Object out(std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(open.first)),
               std::make_move_iterator(members_.end()));
    members_.resize(open.first);
    place(std::move(out), open.pos, end);
  }
}

// The outer loop starts one value. The inner loop after the switch then handles what follows a
// finished value: a comma, which leads to the next item (and its key in an object), or closing
// brackets, possibly several in a row. Errors return at once, and the partly built stacks are
// dropped with the Reader.
Result<JsonValue> Reader::run() {
  for (;;) {
    // A value starts here.
    skip_ws();
    if (i_ == n_) return eof("EOF while parsing a value");
    Result<void> read;
    switch (const char c = b_[i_]) {
      case '[':
      case '{': {
        // The fault points at the bracket that would open one level too many.
        if (open_.size() >= static_cast<std::size_t>(limits::kMaxJsonDepth))
          return fault("recursion limit exceeded", i_);
        const bool is_array = c == '[';
        open_.push_back(Open{is_array, pos_at(i_), is_array ? items_.size() : members_.size()});
        ++i_;
        skip_ws();
        if (i_ == n_) return eof(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
        // An empty container closes at once and counts as a finished value.
        if (b_[i_] == (is_array ? ']' : '}')) {
          close();
          break;
        }
        if (!is_array) {
          if (b_[i_] != '"') return fault("key must be a string", i_);
          read = read_key(open_.back());
          if (!read) return std::unexpected(read.error());
        }
        // The first item of a non-empty container is read by the next pass of the outer loop.
        continue;  // the first item
      }
      case '"': {
        std::string text;
        read = read_string(text);
        if (read) place(std::move(text), pos_at(i_));
        break;
      }
      case 't': read = read_ident("rue", JsonValue(true)); break;
      case 'f': read = read_ident("alse", JsonValue(false)); break;
      case 'n': read = read_ident("ull", JsonValue(nullptr)); break;
      default:
        if (c != '-' && !is_ascii_digit(c)) return fault("expected value", i_);
        read = read_number();
    }
    if (!read) return std::unexpected(read.error());

    // A value is complete: go on to the next item of the innermost open
    // container, closing every container that ends here.
    for (;;) {
      // With no container open, the root is done, and only whitespace may follow it.
      if (open_.empty()) {
        skip_ws();
        if (i_ < n_) return fault("trailing characters", i_);
        return std::move(root_);
      }
      Open& top = open_.back();
      skip_ws();
      if (i_ == n_) return eof(top.is_array ? "EOF while parsing a list" : "EOF while parsing an object");
      if (b_[i_] == ',') {
        ++i_;
        skip_ws();
        if (i_ == n_) return eof("EOF while parsing a value");
        if (top.is_array) {
          if (b_[i_] == ']') return fault("trailing comma", i_);
        } else {
          if (b_[i_] == '}') return fault("trailing comma", i_);
          if (b_[i_] != '"') return fault("key must be a string", i_);
          read = read_key(top);
          if (!read) return std::unexpected(read.error());
        }
        break;
      }
      if (b_[i_] != (top.is_array ? ']' : '}')) {
        return fault(top.is_array ? "expected `,` or `]`" : "expected `,` or `}`", i_);
      }
      // After closing, the loop goes round again, because the same spot may also end the enclosing
      // container, as in "[[1]]".
      close();
    }
  }
}

}  // namespace

// A Reader is single-use; each call parses its text from the start.
Result<JsonValue> parse(std::string_view text) { return Reader(text).run(); }

// ---- Typed records ---------------------------------------------------------

LirkError fault_at(std::string_view what, Pos pos) {
  std::string out(what);
  out.append(" at line ");
  append_int(out, pos.line);
  out.append(" column ");
  append_int(out, pos.column);
  return LirkError(std::move(out));
}

// Names a value the way error texts quote it, for example: integer `42`, floating point `1.5`,
// string "abc", sequence or map.
std::string describe(const JsonValue& value) {
  std::string out;
  switch (value.kind()) {
    case JsonValue::Kind::Null: out = "null"; break;
    case JsonValue::Kind::Bool: out = value.as_bool() ? "boolean `true`" : "boolean `false`"; break;
    case JsonValue::Kind::PosInt:
      out = "integer `";
      append_int(out, value.as_pos_int());
      out.push_back('`');
      break;
    case JsonValue::Kind::NegInt:
      out = "integer `";
      append_int(out, value.as_neg_int());
      out.push_back('`');
      break;
    case JsonValue::Kind::Float:
      out = "floating point `";
      append_float(out, value.as_float());
      out.push_back('`');
      break;
    case JsonValue::Kind::String: out = cat("string \"", value.as_string(), "\""); break;
    case JsonValue::Kind::Array: out = "sequence"; break;
    case JsonValue::Kind::Object: out = "map"; break;
  }
  return out;
}

LirkError invalid_type(const JsonValue& value, std::string_view expected) {
  return fault_at(cat("invalid type: ", describe(value), ", expected ", expected), value.pos);
}

LirkError invalid_value(const JsonValue& value, std::string_view expected) {
  return fault_at(cat("invalid value: ", describe(value), ", expected ", expected), value.pos);
}

Result<std::string> read_string(const JsonValue& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.as_string();
}

Result<bool> read_bool(const JsonValue& v) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.as_bool();
}

namespace {

// An integer from 0 to `max`: other integers are invalid values, other kinds
// invalid types.
Result<std::uint64_t> read_unsigned(const JsonValue& v, std::uint64_t max, std::string_view expected) {
  // With u8, 300 and -1 are invalid values; 1.0 and "1" are invalid types.
  if (v.kind() == JsonValue::Kind::PosInt && v.as_pos_int() <= max) return v.as_pos_int();
  if (v.is_integer()) return std::unexpected(invalid_value(v, expected));
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace

Result<std::uint64_t> read_count(const JsonValue& v) {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "usize");
}

Result<std::uint8_t> read_u8(const JsonValue& v) {
  auto r = read_unsigned(v, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!r) return std::unexpected(r.error());
  return static_cast<std::uint8_t>(*r);
}

Result<std::uint32_t> read_u32(const JsonValue& v) {
  auto r = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!r) return std::unexpected(r.error());
  return static_cast<std::uint32_t>(*r);
}

Result<std::int64_t> read_i64(const JsonValue& v) {
  // Negative integers pass as they are; non-negative ones must be at most 2^63 - 1.
  if (v.kind() == JsonValue::Kind::NegInt) return v.as_neg_int();
  auto r = read_unsigned(v, std::numeric_limits<std::int64_t>::max(), "i64");
  if (!r) return std::unexpected(r.error());
  return static_cast<std::int64_t>(*r);
}

Result<double> read_f64(const JsonValue& v) {
  // Any number kind is accepted; integers are converted to double.
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.as_number();
}

Result<std::vector<std::string>> read_string_list(const JsonValue& v) { return read_list<std::string>(v, read_string); }

Result<std::vector<double>> read_f64_list(const JsonValue& v) { return read_list<double>(v, read_f64); }

namespace {

// For example: invalid length 3, expected struct Point with 2 elements, positioned at the array's
// closing bracket.
LirkError invalid_length(const JsonValue& v, std::string_view record, std::size_t fields) {
  std::string what = "invalid length ";
  append_int(what, v.as_array().size());
  what.append(", expected struct ");
  what.append(record);
  what.append(" with ");
  append_int(what, fields);
  what.append(fields == 1 ? " element" : " elements");
  return fault_at(what, v.end);
}

}  // namespace

// A record may be given as an object keyed by field name or as an array in field order. Each
// field's own reader consumes its value, and the first failure is returned as it is.
Result<void> read_record(const JsonValue& v, std::string_view record, std::span<const Field> fields) {
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const Member& m : v.as_object()) {
      std::size_t k = 0;
      while (k < fields.size() && fields[k].name != m.key) ++k;
      // Keys that name no field are skipped without complaint.
      if (k == fields.size()) continue;
      // Checked by field, not by key text alone: a repeated unknown key passes, while a repeated
      // known one fails at its second key.
      if (seen[k]) return std::unexpected(fault_at(cat("duplicate field `", fields[k].name, "`"), m.key_pos));
      seen[k] = true;
      auto r = fields[k].read(m.value);
      if (!r) return r;
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
      // Missing required fields are reported only after every present member has been read, at the
      // object's closing brace.
      if (fields[k].required && !seen[k]) {
        return std::unexpected(fault_at(cat("missing field `", fields[k].name, "`"), v.end));
      }
    }
    return {};
  }
  if (v.is_array()) {
    const Array& items = v.as_array();
    const std::size_t given = std::min(items.size(), fields.size());
    // Items are read before the length is judged, so a bad value among the first items is reported
    // ahead of a length error.
    for (std::size_t k = 0; k < given; ++k) {
      auto r = fields[k].read(items[k]);
      if (!r) return r;
    }
    if (items.size() > fields.size()) return std::unexpected(invalid_length(v, record, fields.size()));
    // Trailing fields that are not required may be left out of the array.
    for (std::size_t k = given; k < fields.size(); ++k) {
      if (fields[k].required) return std::unexpected(invalid_length(v, record, fields.size()));
    }
    return {};
  }
  // Any other kind fails as an invalid type, expecting "struct" and the record name.
  return std::unexpected(invalid_type(v, cat("struct ", record)));
}

}  // namespace lirk::json
