/*
 * Tests the JSON module in two parts: the printer and reader of values, then the typed record
 * readers built on them. The printer turns floats into their shortest text and escapes strings. It
 * prints objects with keys sorted by their bytes, in a compact form or in a pretty form. Parse
 * faults come back as a Result whose message ends in "at line L column C", and values keep
 * positions of the same kind. Any text the reader accepts must print to a text that reads back to
 * an equal value. The record readers fill a struct from an object, or from a list that gives the
 * fields in table order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/quoted.h"
#include "json/json.h"

using namespace lirk;
using lirk::json::JsonValue;

namespace {

// append_float appends to the string it is given, so a fresh string yields the float's text alone.
std::string float_text(double v) {
  std::string out;
  json::append_float(out, v);
  return out;
}

// Finite values print as their shortest text that reads back exactly. That text always has a
// fraction or an exponent, so it never reads back as an integer. Plain decimals cover 0.00001 up
// to 1e15; 0.000001 and 1e16 already take the exponent form. That form carries no ".0" and writes
// an explicit "+" on positive exponents. JSON has no text for NaN or infinity, so these print as
// null.
TEST(JsonPrint, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-0.000001, "-1e-6"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456.789e20, "1.23456789e+25"},
      {1e100, "1e+100"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  // Streaming the value on failure names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.value;
}

TEST(JsonPrint, Strings) {
  const struct {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_quoted(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Keys are set out of order, and one is set twice, so that both printing tests show the sort. The
// order is byte order, not case-blind: "Beta" comes before "alpha" because an uppercase B is below
// any lowercase letter.
JsonValue sample() {
  JsonValue v = JsonValue::object();
  v.set("zeta", JsonValue(1));
  v.set("\xc3\xa9", JsonValue(true));  // a non-ASCII key sorts after every ASCII key
  v.set("Beta", JsonValue(-3));
  v.set("alpha", JsonValue(json::Array{JsonValue(1.5), JsonValue(nullptr), JsonValue("x"), JsonValue::array(),
                                       JsonValue::object()}));
  JsonValue inner = JsonValue::object();
  // The largest uint64 is held as an unsigned integer, so all twenty digits print exactly instead
  // of going through a double.
  inner.set("k", JsonValue(std::uint64_t(18446744073709551615ull)));
  v.set("nested", std::move(inner));
  v.set("zeta", JsonValue(2));  // replaces, keeps one key
  return v;
}

// The compact form has no space or newline anywhere.
TEST(JsonPrint, CompactSortsKeys) {
  EXPECT_EQ(json::to_compact(sample()),
            "{\"Beta\":-3,\"alpha\":[1.5,null,\"x\",[],{}],\"nested\":{\"k\":18446744073709551615},\"zeta\":2,"
            "\"\xc3\xa9\":true}");
}

// The pretty form indents two spaces per level and puts one space after each colon. Empty lists
// and objects stay on one line as [] and {}, and no newline follows the last brace.
TEST(JsonPrint, PrettyLayout) {
  EXPECT_EQ(json::to_pretty(sample()),
            "{\n"
            "  \"Beta\": -3,\n"
            "  \"alpha\": [\n"
            "    1.5,\n"
            "    null,\n"
            "    \"x\",\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"k\": 18446744073709551615\n"
            "  },\n"
            "  \"zeta\": 2,\n"
            "  \"\xc3\xa9\": true\n"
            "}");
  // A scalar prints the same as in the compact form, and INT64_MIN prints without overflow.
  const struct {
    JsonValue value;
    const char* pretty;
  } cases[] = {
      {JsonValue::array(), "[]"},
      {JsonValue::object(), "{}"},
      {JsonValue(json::Array{JsonValue(json::Array{})}), "[\n  []\n]"},
      {JsonValue(std::int64_t(-9223372036854775807ll - 1)), "-9223372036854775808"},
      {JsonValue(false), "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::to_pretty(c.value), c.pretty);
}

// ---- Reader ---------------------------------------------------------------

std::string fault_of(std::string_view text) {
  // Folds the result into one string so each case is a single comparison; an accepted text reads
  // as "no fault".
  auto r = json::parse(text);
  return r ? std::string("no fault") : r.error().message;
}

TEST(JsonParse, Faults) {
  const struct {
    std::string_view in;
    const char* fault;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"[1,\n  ,]", "expected value at line 2 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"// c\n1", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trUe", "expected ident at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1, }", "trailing comma at line 1 column 9"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {std::string_view("\"\0\"", 3),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[1E-x]", "invalid number at line 1 column 5"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e99999999999999999999]", "number out of range at line 1 column 26"},
      {"\r\n\t1x", "trailing characters at line 2 column 3"},
  };
  // Streaming the input on failure shows which text failed.
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.in), c.fault) << c.in;
}

// The depth counts every open list and object. Nesting kMaxJsonDepth lists reads, and one more
// fails at the 129th "[", so the limit here is 128. A million "{" fail at column 2, because each
// object must open with a string key before the next can nest. Each "{\"a\":[" adds 6 characters
// and two levels, so 64 repeats reach depth 128 at character 384, and the next "{" at 385 fails.
TEST(JsonParse, DepthLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json::parse(nested(limits::kMaxJsonDepth)).has_value());
  EXPECT_EQ(fault_of(nested(limits::kMaxJsonDepth + 1)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(fault_of(std::string(1000000, '{')), "key must be a string at line 1 column 2");
  std::string objects;
  for (int k = 0; k < 200000; ++k) objects += "{\"a\":[";
  EXPECT_EQ(fault_of(objects), "recursion limit exceeded at line 1 column 385");
}

// A number with no fraction or exponent is PosInt if it fits uint64, or NegInt if it is negative
// and fits int64. Otherwise it becomes a Float instead of failing, as 2^64 and INT64_MIN-1 show.
// "-0" is a Float so its sign survives. An exponent makes a Float even for whole values, as in
// "1E2". Underflow gives zero with its sign kept. "0.1e309" reads because its value, not its
// exponent, is what must be in range.
TEST(JsonParse, Numbers) {
  using Kind = JsonValue::Kind;
  const struct {
    std::string_view in;
    Kind kind;
    const char* compact;
  } cases[] = {
      {"0", Kind::PosInt, "0"},
      {"-0", Kind::Float, "-0.0"},
      {"-0.0", Kind::Float, "-0.0"},
      {"7", Kind::PosInt, "7"},
      {"-7", Kind::NegInt, "-7"},
      {"1.0", Kind::Float, "1.0"},
      {"1E2", Kind::Float, "100.0"},
      {"25e-1", Kind::Float, "2.5"},
      {"18446744073709551615", Kind::PosInt, "18446744073709551615"},
      {"18446744073709551616", Kind::Float, "1.8446744073709552e+19"},
      {"-9223372036854775808", Kind::NegInt, "-9223372036854775808"},
      {"-9223372036854775809", Kind::Float, "-9.223372036854776e+18"},
      {"123456789012345678901234567890", Kind::Float, "1.2345678901234568e+29"},
      {"1e-400", Kind::Float, "0.0"},
      {"-0.000001e-400", Kind::Float, "-0.0"},
      {"0.1e309", Kind::Float, "1e+308"},
      {"1.7976931348623157e308", Kind::Float, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.in);
    ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().message;
    EXPECT_EQ(r->kind(), c.kind) << c.in;
    EXPECT_EQ(json::to_compact(*r), c.compact) << c.in;
  }
}

// Escapes are decoded to UTF-8, and a surrogate pair becomes one 4-byte character. A raw 0xff byte
// inside a string is kept as it is. Duplicate keys stay in as_object in source order, and find
// returns the last one, so "a" gives 2. Equality and printing behave as if only the last duplicate
// existed and order did not count. Kinds still count, so 1 differs from 1.0.
TEST(JsonParse, StringsAndMembers) {
  auto r = json::parse(" {\"b\\u00e9\\ud83d\\ude00\\/\\\"\\\\\\b\\f\\n\\r\\t\": \"\xff\", \"a\": 1, \"a\": 2} ");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const json::Object& members = r->as_object();
  ASSERT_EQ(members.size(), 3u);  // duplicates are kept, in source order
  EXPECT_EQ(members[0].key, "b\xc3\xa9\xf0\x9f\x98\x80/\"\\\b\f\n\r\t");
  EXPECT_EQ(members[0].value.as_string(), "\xff");
  EXPECT_EQ(members[1].value.as_pos_int(), 1u);
  EXPECT_EQ(r->find("a")->as_pos_int(), 2u);
  EXPECT_EQ(r->find("c"), nullptr);
  EXPECT_EQ(json::parse("{\"b\": 1, \"a\": 2, \"a\": [3]}").value(), json::parse("{\"a\": [3], \"b\": 1}").value());
  EXPECT_NE(json::parse("{\"a\": 1}").value(), json::parse("{\"a\": 1.0}").value());
  EXPECT_EQ(json::to_compact(*r), "{\"a\":2,\"b\xc3\xa9\xf0\x9f\x98\x80/\\\"\\\\\\b\\f\\n\\r\\t\":\"\xff\"}");
}

// A list or object records pos at the column just before its opening bracket and end at its
// closing one. The root starts at column 0, and "[1, ...]" starts at 6 with "[" at 7. A key
// records the column of its closing quote: 4 for "a", 20 for "b". A scalar records the column of
// its last character, 8 for 1, 14 for the closing quote of "xy", 26 for the e of true.
TEST(JsonParse, Positions) {
  auto r = json::parse("{\"a\": [1, \"xy\"], \"b\": true,\n \"c\": {}}");
  ASSERT_TRUE(r.has_value());
  const auto at = [](json::Pos p) { return std::to_string(p.line) + ":" + std::to_string(p.column); };
  const json::Object& m = r->as_object();
  EXPECT_EQ(at(r->pos), "1:0");
  EXPECT_EQ(at(r->end), "2:9");
  EXPECT_EQ(at(m[0].key_pos), "1:4");
  EXPECT_EQ(at(m[0].value.pos), "1:6");
  EXPECT_EQ(at(m[0].value.end), "1:15");
  EXPECT_EQ(at(m[0].value.as_array()[0].pos), "1:8");
  EXPECT_EQ(at(m[0].value.as_array()[1].pos), "1:14");
  EXPECT_EQ(at(m[1].key_pos), "1:20");
  EXPECT_EQ(at(m[1].value.pos), "1:26");
  EXPECT_EQ(at(m[2].key_pos), "2:4");
  EXPECT_EQ(at(m[2].value.pos), "2:6");
  EXPECT_EQ(at(m[2].value.end), "2:8");
}

// A large list that holds every value waiting in the reader takes the
// reader's buffer; it must read as the same list does where it is copied out
// (after a sibling), values and positions alike.
TEST(JsonParse, LargeOuterListsReadAsCopiedOnes) {
  // Sizes fall on both sides of 4096. Each element is "[k, \"v\"]". The same list is read three
  // times: as the whole text, as an object member, and as the second item of another list, which
  // forces a copy.
  for (int size : {4095, 4096, 5000}) {
    std::string list = "[";
    for (int k = 0; k < size; ++k) list += (k ? ", [" : "[") + std::to_string(k) + ", \"v\"]";
    list += "]";
    auto outer = json::parse(list);
    auto member = json::parse("{\"a\": " + list + "}");
    auto copied = json::parse("[0, " + list + "]");
    ASSERT_TRUE(outer && member && copied) << size;
    const json::JsonValue& inner = copied->as_array()[1];
    EXPECT_EQ(*outer, inner) << size;
    EXPECT_EQ(member->as_object()[0].value, inner) << size;
    ASSERT_EQ(outer->as_array().size(), static_cast<std::size_t>(size));
    // The "[0, " prefix puts four more characters before the list on the same line, so every
    // column in the copied list is 4 greater.
    EXPECT_EQ(outer->as_array().back().pos.column + 4, inner.as_array().back().pos.column) << size;
    EXPECT_EQ(outer->as_array().back().as_array()[1].as_string(), "v");
  }
}

// Random texts and random edits of a valid text never crash the reader, and
// whatever it accepts prints to a text that reads back to the same value.
TEST(JsonParse, RandomInput) {
  // Even rounds build up to 39 characters, mostly from kPieces, with one byte in eight fully
  // random. Odd rounds make one to three replacements, insertions or erasures in a valid seed.
  // That keeps the text close to valid, so the reader goes deep before it fails.
  std::mt19937 rng(20240611);
  // Subtracting 1 from sizeof leaves out the terminating NUL, so only the random bytes can put a
  // NUL in the text.
  static constexpr char kPieces[] = "[]{}:,\"\\ntrufalse0123456789.eE+- \n\tu\x01\xc3";
  const std::string seed =
      "{\"a\": [1, -2, 3.5e-7, true, false, null, \"x\\u00e9\\n\"],\n \"b\": {\"c\": [[], {}], \"d\": -0.0}, \"e\": "
      "\"\"}";
  int accepted = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    if (round % 2 == 0) {
      const int len = static_cast<int>(rng() % 40);
      for (int k = 0; k < len; ++k) {
        text.push_back(rng() % 8 == 0 ? static_cast<char>(rng() % 256) : kPieces[rng() % (sizeof kPieces - 1)]);
      }
    } else {
      text = seed;
      for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
        // The seed is long and at most three bytes are erased, so text.size() is never zero here.
        const std::size_t at = rng() % text.size();
        const char piece = kPieces[rng() % (sizeof kPieces - 1)];
        switch (rng() % 3) {
          case 0: text[at] = piece; break;
          case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), piece); break;
          default: text.erase(at, 1);
        }
      }
    }
    auto r = json::parse(text);
    if (!r) continue;
    ++accepted;
    const std::string compact = json::to_compact(*r);
    auto again = json::parse(compact);
    ASSERT_TRUE(again.has_value()) << compact;
    EXPECT_EQ(json::to_compact(*again), compact);
    EXPECT_EQ(json::parse(json::to_pretty(*r)).value(), *again);
  }
  // Requiring over 300 accepted texts makes sure the round-trip checks above actually ran.
  EXPECT_GT(accepted, 300);
  for (int round = 0; round < 5000; ++round) {
    // Random bit patterns reach every finite double, subnormals and -0.0 included. Each must print
    // to a Float text that reads back to the very same bits.
    std::uint64_t bits = (std::uint64_t(rng()) << 32) | rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    std::string text;
    json::append_float(text, v);
    auto r = json::parse(text);
    ASSERT_TRUE(r.has_value() && r->is_float()) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r->as_float()), bits) << text;
  }
}

// Stores a read value into its field, or passes the fault on.
template <class T, class R>
Result<void> assign(T& field, R r) {
  // A fault is passed on unchanged and the field keeps its default.
  if (!r) return std::unexpected(r.error());
  field = std::move(*r);
  return {};
}

// ---- Typed records ----------------------------------------------------------

struct Opts {
  // These defaults stay wherever a field is absent, or a list gives fewer values.
  std::string preset = "default";
  std::vector<std::string> disabled;
  std::optional<std::uint64_t> precision;
  bool multipass = false;
  std::uint64_t indent = 2;
};

// Reads the text as an Opts record; the fault text, or the record's fields.
std::string read_opts(std::string_view text) {
  // Packs the whole record into one line: preset, the disabled names each followed by ";", the
  // precision or "-", multipass and indent. Each case then compares one string.
  auto v = json::parse(text);
  if (!v) return v.error().message;
  Opts o;
  // read_record calls a field's handler for each key that matches exactly, and other keys are
  // ignored ("Indent" and both "other" entries are skipped). It refuses a second key of a known
  // field, and given a list it hands the items to the fields in table order.
  const json::Field fields[] = {
      {"preset", [&](const JsonValue& x) { return assign(o.preset, json::read_string(x)); }},
      {"disabled", [&](const JsonValue& x) { return assign(o.disabled, json::read_string_list(x)); }},
      {"precision",
       [&](const JsonValue& x) {
         // read_optional turns null into an empty optional and hands any other value to
         // read_count.
         return assign(o.precision, json::read_optional<std::uint64_t>(x, json::read_count));
       }},
      {"multipass", [&](const JsonValue& x) { return assign(o.multipass, json::read_bool(x)); }},
      {"indent", [&](const JsonValue& x) { return assign(o.indent, json::read_count(x)); }},
  };
  auto r = json::read_record(*v, "Opts", fields);
  if (!r) return r.error().message;
  std::string out = o.preset + " [";
  for (const auto& d : o.disabled) out += d + ";";
  out += "] " + (o.precision ? std::to_string(*o.precision) : std::string("-")) + " " +
         (o.multipass ? "true" : "false") + " " + std::to_string(o.indent);
  return out;
}

// Spec's name field is marked required by the third initializer of its Field.
struct Spec {
  std::string name;
  JsonValue params;
};

std::string read_spec(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return v.error().message;
  Spec spec;
  const json::Field fields[] = {
      {"name", [&](const JsonValue& x) { return assign(spec.name, json::read_string(x)); }, true},
      {"params",
       [&](const JsonValue& x) -> Result<void> {
         // params keeps the value as it came, of any kind.
         spec.params = x;
         return {};
       }},
  };
  auto r = json::read_record(*v, "PluginSpecCore", fields);
  if (!r) return r.error().message;
  return spec.name + " " + json::to_compact(spec.params);
}

// Faults are reported at the last column of the offending value or key: the "1" of -1 at 13, the
// closing quote of the second "indent" at 22. The first fault in source order wins, so an invalid
// -1 hides a later duplicate. A whole float such as 2.0 or 1e2 is still refused as a count, and
// its message shows the value in printed float form. A list may be shorter than the table, leaving
// the defaults in place, but not longer.
TEST(JsonRecord, Fields) {
  const struct {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"{}", "default [] - false 2"},
      {"[]", "default [] - false 2"},
      {"{\"preset\": \"none\", \"other\": [1, {\"x\": 2}], \"other\": null, \"Indent\": 9}", "none [] - false 2"},
      {"{\"disabled\": [\"a\", \"b\"], \"precision\": null, \"indent\": 0}", "default [a;b;] - false 0"},
      {"{\"precision\": 18446744073709551615}", "default [] 18446744073709551615 false 2"},
      {"[\"none\", [], 3]", "none [] 3 false 2"},
      {"[\"none\", [\"x\"], null, true, 4]", "none [x;] - true 4"},
      {"{\"indent\": 3, \"indent\": 4}", "duplicate field `indent` at line 1 column 22"},
      {"{\n  \"indent\": 1,\n  \"indent\": 2\n}", "duplicate field `indent` at line 3 column 10"},
      {"{\"indent\": -1}", "invalid value: integer `-1`, expected usize at line 1 column 13"},
      {"{\"indent\": 2.5}", "invalid type: floating point `2.5`, expected usize at line 1 column 14"},
      {"{\"indent\": 2.0}", "invalid type: floating point `2.0`, expected usize at line 1 column 14"},
      {"{\"indent\": 1e2}", "invalid type: floating point `100.0`, expected usize at line 1 column 14"},
      {"{\"indent\": 18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column 31"},
      {"{\"indent\": null}", "invalid type: null, expected usize at line 1 column 15"},
      {"{\"precision\": \"3\"}", "invalid type: string \"3\", expected usize at line 1 column 17"},
      {"{\"precision\": -1}", "invalid value: integer `-1`, expected usize at line 1 column 16"},
      {"{\"multipass\": 1}", "invalid type: integer `1`, expected a boolean at line 1 column 15"},
      {"{\"disabled\": {}}", "invalid type: map, expected a sequence at line 1 column 13"},
      {"{\"disabled\":\n[\"a\", false]}", "invalid type: boolean `false`, expected a string at line 2 column 11"},
      {"{\"preset\": [1]}", "invalid type: sequence, expected a string at line 1 column 11"},
      {"{\"indent\": -1, \"indent\": 2}", "invalid value: integer `-1`, expected usize at line 1 column 13"},
      {"[\"none\", 5]", "invalid type: integer `5`, expected a sequence at line 1 column 10"},
      {"[\"none\", [], null, true, 4, 5]",
       "invalid length 6, expected struct Opts with 5 elements at line 1 column 30"},
      {"[1, [], null, true, 4, 5]", "invalid type: integer `1`, expected a string at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct Opts at line 1 column 1"},
      {"null", "invalid type: null, expected struct Opts at line 1 column 4"},
      {" \"x\"", "invalid type: string \"x\", expected struct Opts at line 1 column 4"},
      {"{\"preset\": 1,}", "trailing comma at line 1 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_opts(c.in), c.out) << c.in;
}

// A missing required field is reported at the object's closing brace, column 14. A parse fault
// comes before any record check. An empty list fails because "name" has no value.
TEST(JsonRecord, RequiredFields) {
  const struct {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"{\"name\": \"removeTitle\"}", "removeTitle null"},
      {"{\"params\": {\"a\": 1}, \"name\": \"x\"}", "x {\"a\":1}"},
      {"[\"removeTitle\"]", "removeTitle null"},
      {"[\"a\", [2]]", "a [2]"},
      {"{\"params\": {}}", "missing field `name` at line 1 column 14"},
      {"{\"name\": 1, \"x\": 2", "EOF while parsing an object at line 1 column 18"},
      {"{\"name\": \"x\", \"name\": \"y\"}", "duplicate field `name` at line 1 column 20"},
      {"{\"params\": 1, \"params\": 2}", "duplicate field `params` at line 1 column 22"},
      {"[]", "invalid length 0, expected struct PluginSpecCore with 2 elements at line 1 column 2"},
      {"[\"a\", 1, 2]", "invalid length 3, expected struct PluginSpecCore with 2 elements at line 1 column 11"},
      {"\"removeTitle\"", "invalid type: string \"removeTitle\", expected struct PluginSpecCore at line 1 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_spec(c.in), c.out) << c.in;
}

// Each reader checks its range: u8 up to 255, u32 up to 4294967295, and the full i64 range.
// read_f64 takes integers too: the largest uint64 turns into the nearest double, 2^64. List
// readers report a bad item at that item's own position.
TEST(JsonRecord, Scalars) {
  const auto fault = [](auto r) { return r ? std::string("ok") : r.error().message; };
  const auto v = [](std::string_view text) { return json::parse(text).value(); };
  EXPECT_EQ(json::read_u8(v("255")).value(), 255);
  EXPECT_EQ(fault(json::read_u8(v("256"))), "invalid value: integer `256`, expected u8 at line 1 column 3");
  EXPECT_EQ(fault(json::read_u8(v("-1"))), "invalid value: integer `-1`, expected u8 at line 1 column 2");
  EXPECT_EQ(fault(json::read_u8(v("1.0"))), "invalid type: floating point `1.0`, expected u8 at line 1 column 3");
  EXPECT_EQ(json::read_u32(v("4294967295")).value(), 4294967295u);
  EXPECT_EQ(fault(json::read_u32(v("4294967296"))),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(json::read_i64(v("-9223372036854775808")).value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(json::read_i64(v("9223372036854775807")).value(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(fault(json::read_i64(v("9223372036854775808"))),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(json::read_f64(v("-3")).value(), -3.0);
  EXPECT_EQ(json::read_f64(v("18446744073709551615")).value(), 18446744073709551616.0);
  EXPECT_EQ(fault(json::read_f64(v("\"3\""))), "invalid type: string \"3\", expected f64 at line 1 column 3");
  EXPECT_EQ(json::read_f64_list(v("[1, 2.5]")).value(), (std::vector<double>{1.0, 2.5}));
  EXPECT_EQ(fault(json::read_f64_list(v("[1, true]"))),
            "invalid type: boolean `true`, expected f64 at line 1 column 8");
  EXPECT_EQ(fault(json::read_string_list(v("\"a\""))),
            "invalid type: string \"a\", expected a sequence at line 1 column 3");
}

}  // namespace
