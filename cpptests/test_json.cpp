#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "json/json.h"

using namespace lirk;
using lirk::json::JsonValue;

namespace {

std::string float_text(double v) {
  std::string out;
  json::append_float(out, v);
  return out;
}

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
    json::append_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

JsonValue sample() {
  JsonValue v = JsonValue::object();
  v.set("zeta", JsonValue(1));
  v.set("\xc3\xa9", JsonValue(true));  // a non-ASCII key sorts after every ASCII key
  v.set("Beta", JsonValue(-3));
  v.set("alpha", JsonValue(json::Array{JsonValue(1.5), JsonValue(nullptr), JsonValue("x"), JsonValue::array(),
                                        JsonValue::object()}));
  JsonValue inner = JsonValue::object();
  inner.set("k", JsonValue(std::uint64_t(18446744073709551615ull)));
  v.set("nested", std::move(inner));
  v.set("zeta", JsonValue(2));  // replaces, keeps one key
  return v;
}

TEST(JsonPrint, CompactSortsKeys) {
  EXPECT_EQ(json::to_compact(sample()),
            "{\"Beta\":-3,\"alpha\":[1.5,null,\"x\",[],{}],\"nested\":{\"k\":18446744073709551615},\"zeta\":2,"
            "\"\xc3\xa9\":true}");
}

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

}  // namespace
