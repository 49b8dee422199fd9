#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace lirk::json {

// ---- Values ---------------------------------------------------------------

double JsonValue::as_number() const {
  switch (kind()) {
    case Kind::PosInt: return static_cast<double>(as_pos_int());
    case Kind::NegInt: return static_cast<double>(as_neg_int());
    default: return as_float();
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const Object& members = as_object();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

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
  char digits[20];
  int count = 0;
  const char* e = p;
  while (e < last && *e != 'e') {
    if (*e != '.') digits[count++] = *e;
    ++e;
  }
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, last, exponent);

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

// Bytes that a string literal cannot hold as they are.
constexpr auto kEscapeNeeded = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

template <class Int>
void append_int(std::string& out, Int v) {
  char text[24];
  const auto res = std::to_chars(text, text + sizeof text, v);
  out.append(text, res.ptr);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && !kEscapeNeeded[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\t': out.push_back('t'); break;
      case '\n': out.push_back('n'); break;
      case '\f': out.push_back('f'); break;
      case '\r': out.push_back('r'); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char esc[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 5);
      }
    }
  }
  out.push_back('"');
}

namespace {

// The members of an object in printing order: ascending byte order of the
// keys, one member per key (the last one given, as `find` sees it).
std::vector<const Member*> printing_order(const Object& members) {
  std::vector<const Member*> order;
  order.reserve(members.size());
  for (const Member& m : members) order.push_back(&m);
  const auto by_key = [](const Member* a, const Member* b) { return a->key < b->key; };
  bool strictly_sorted = true;
  for (std::size_t i = 1; i < order.size() && strictly_sorted; ++i) {
    strictly_sorted = order[i - 1]->key < order[i]->key;
  }
  if (strictly_sorted) return order;
  std::stable_sort(order.begin(), order.end(), by_key);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
    order[kept++] = order[i];
  }
  order.resize(kept);
  return order;
}

void append_scalar(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: out.append("null"); break;
    case JsonValue::Kind::Bool: out.append(v.as_bool() ? "true" : "false"); break;
    case JsonValue::Kind::PosInt: append_int(out, v.as_pos_int()); break;
    case JsonValue::Kind::NegInt: append_int(out, v.as_neg_int()); break;
    case JsonValue::Kind::Float: append_float(out, v.as_float()); break;
    case JsonValue::Kind::String: append_string(out, v.as_string()); break;
    case JsonValue::Kind::Array: out.append("[]"); break;
    case JsonValue::Kind::Object: out.append("{}"); break;
  }
}

// Writes a value with an explicit stack of open containers.
void write_value(std::string& out, const JsonValue& root, bool pretty) {
  struct Frame {
    const JsonValue* value;
    std::size_t next = 0;
    std::vector<const Member*> members;  // objects only, in printing order
  };
  std::vector<Frame> stack;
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
        if (pretty) newline(stack.size());
        if (is_array) {
          cur = &f.value->as_array()[f.next];
        } else {
          const Member* m = f.members[f.next];
          append_string(out, m->key);
          out.append(pretty ? ": " : ":");
          cur = &m->value;
        }
        ++f.next;
        break;
      }
      if (pretty) newline(stack.size() - 1);
      out.push_back(is_array ? ']' : '}');
      stack.pop_back();
    }
  }
}

}  // namespace

std::string to_compact(const JsonValue& value) {
  std::string out;
  write_value(out, value, false);
  return out;
}

std::string to_pretty(const JsonValue& value) {
  std::string out;
  write_value(out, value, true);
  return out;
}

// ---- Reader ---------------------------------------------------------------

Result<JsonValue> parse(std::string_view text) {
  (void)text;
  return fail("JSON reading is not available yet");
}

// ---- Typed records ---------------------------------------------------------

LirkError fault_at(std::string_view what, Pos pos) {
  std::string out(what);
  out.append(" at line ");
  append_int(out, pos.line);
  out.append(" column ");
  append_int(out, pos.column);
  return LirkError(std::move(out));
}

}  // namespace lirk::json
