// The number printer and reader, Unicode white space and the escaping of
// attribute values.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/ascii.h"
#include "base/number.h"
#include "base/text_match.h"
#include "base/unicode.h"
#include "base/xml_text.h"
#include "test_inputs.h"

using namespace lirk;
using lirk::testing_inputs::random_css;

namespace {

struct FmtCase {
  double value;
  std::uint64_t decimals;
  bool minify;
  const char* text;
};

TEST(BaseFmtNumber, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const FmtCase cases[] = {
      {0.00004, 4, false, "0"},
      {-0.00004, 4, false, "0"},
      {0.00005, 4, false, "0.0001"},
      {0.5, 0, false, "1"},
      {-0.5, 0, false, "-1"},
      {-0.4, 0, false, "0"},
      {0.5, 4, true, ".5"},
      {-0.25, 4, true, "-.25"},
      {0, 4, true, "0"},
      {3.25, 1, true, "3.3"},
      {std::nan(""), 4, false, "NaN"},
      {std::nan(""), 4, true, "NaN"},
      {inf, 4, true, "inf"},
      {-inf, 2, false, "-inf"},
      {0.1, 20, false, "0.10000000000000000555"},
      {0.1, 4, false, "0.1"},
      {2.675, 2, false, "2.68"},
      {1.005, 2, false, "1"},
      {10, 0, false, "10"},
      {1.5, 3, false, "1.5"},
      {100, 2, false, "100"},
      {-0.0, 2, false, "0"},
      {-1e-30, 40, false, "-0.000000000000000000000000000001"},
      {123456789.125, 2, false, "123456789.13"},
  };
  for (const FmtCase& c : cases) {
    if (!c.text) continue;
    EXPECT_EQ(fmt_number(c.value, c.decimals, c.minify), c.text) << c.value << " at " << c.decimals;
  }
}

TEST(BaseFmtNumber, LargeCountsPrintExactDigits) {
  // value * 10^decimals overflows: the value's own digits at that count.
  EXPECT_EQ(fmt_number(1e300, 20, false), fmt_number(1e300, 0, false));
  EXPECT_EQ(fmt_number(1e22, 300, false), "10000000000000000000000");
  EXPECT_EQ(fmt_number(0, 400, false), "0");
  EXPECT_EQ(fmt_number(1.5, 400, false), "1.5");
  EXPECT_EQ(fmt_number(-2.25, 65535, true), "-2.25");
  EXPECT_EQ(fmt_number(1e10, 300, false), "10000000000");
  EXPECT_EQ(fmt_number(0.1, 30, false), "0.100000000000000005551115123126");
  // Large counts give the float's whole exact expansion and nothing more.
  for (double v : {5e-324, -2.2250738585072014e-308, 0.1, 1.0 / 3, 1e300, -7.5}) {
    std::string exact(70000, '\0');
    auto end = std::to_chars(exact.data(), exact.data() + exact.size(), v, std::chars_format::fixed, 65535).ptr;
    exact.resize(static_cast<std::size_t>(end - exact.data()));
    while (exact.back() == '0') exact.pop_back();
    if (exact.back() == '.') exact.pop_back();
    EXPECT_EQ(fmt_number(v, 65535, false), exact) << v;
    EXPECT_EQ(fmt_number(v, 2000, false), exact) << v;
  }
  EXPECT_TRUE(check_decimals(65535).has_value());
  EXPECT_EQ(check_decimals(65536).error().message, "decimals must be at most 65535, got 65536");
}

// The exact digits of round(v * 10^d) / 10^d, printed the slow way.
std::string reference_text(double v, int d, bool minify) {
  const double p = std::pow(10.0, d);
  if (std::fabs(v) < 1.0 / std::pow(10.0, d + 1)) v = 0;
  const double r = std::round(v * p) / p;
  char buf[512];
  auto end = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, d).ptr;
  std::string t(buf, end);
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  if (minify && t.starts_with("0.")) t.erase(0, 1);
  if (minify && t.starts_with("-0.")) t.erase(1, 1);
  return t;
}

TEST(BaseFmtNumber, FastPathAgreesWithExactDigits) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 200000; ++i) {
    const int d = static_cast<int>(rng() % 16);
    const double scale = std::pow(10.0, static_cast<int>(rng() % 24) - 8);
    double v = unit(rng) * scale;
    if (i % 7 == 0) v = std::round(v * std::pow(10.0, d)) / std::pow(10.0, d);  // exact ties and short values
    if (i % 11 == 0) v = (std::floor(v * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
    const bool minify = i % 2 == 0;
    ASSERT_EQ(fmt_number(v, d, minify), reference_text(v, d, minify)) << v << " at " << d;
  }
}

TEST(BaseFmtNumber, FastPathAgreesOnMillionsOfValues) {
  // Values of every magnitude the fast path takes, the largest scaled values
  // below 2^52 (and just beyond, where the exact printer takes over), values
  // whose rounding carries into a new digit, and exact and near ties.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 3000000; ++i) {
    const int d = static_cast<int>(rng() % 16);
    const double p = std::pow(10.0, d);
    double v;
    switch (i % 6) {
      case 0: v = unit(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20); break;
      case 1: v = unit(rng) * 4503599627370496.0 / p; break;
      case 2:
        v = std::nextafter((4503599627370496.0 - static_cast<double>(rng() % 4)) / p, 0.0) * (rng() % 2 ? 1 : -1);
        break;
      case 3: v = (std::pow(10.0, static_cast<int>(rng() % 12)) - 0.5 / p) * (rng() % 2 ? 1 : -1); break;
      case 4: v = (std::floor(unit(rng) * 1e6) + 0.5) / p; break;
      default: {
        std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v * p)) v = 1.0;  // overflowing products print the value itself
        break;
      }
    }
    const bool minify = i % 2 == 0;
    ASSERT_EQ(fmt_number(v, d, minify), reference_text(v, d, minify)) << v << " at " << d;
  }
}

TEST(BaseNumberText, FastPathAgreesWithFromChars) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 200000; ++i) {
    const std::string digits = std::to_string(rng() % 1000000000000000ull);
    const std::size_t point = rng() % (digits.size() + 1);
    std::string t;
    if (rng() % 3 == 0) t.push_back('-');
    t.append(digits, 0, point);
    t.push_back('.');
    t.append(digits, point);
    double ref = 0;
    std::from_chars(t.data(), t.data() + t.size(), ref);
    auto v = parse_number_text(t);
    ASSERT_TRUE(v.has_value()) << t;
    ASSERT_EQ(*v, ref) << t;
  }
}

TEST(BaseNumberText, Grammar) {
  const std::pair<const char*, double> good[] = {{"1.", 1},     {".5", 0.5},         {"+5", 5},
                                                 {"1e3", 1000}, {"1.e3", 1000},      {"-2.5E-1", -0.25},
                                                 {"0", 0},      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL},
                                                 {"1e-400", 0}, {"0.000e999", 0}};
  for (auto [text, v] : good) {
    auto r = parse_number_text(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(*r, v) << text;
  }
  for (const char* w : {"inf", "-INF", "Infinity", "+iNfInItY"}) EXPECT_TRUE(std::isinf(*parse_number_text(w))) << w;
  EXPECT_TRUE(std::isnan(*parse_number_text("NaN")));
  for (const char* bad : {"", ".", "-", "+", "1e", "e5", " 1", "1 ", "1,5", "0x10", "1e+", "--1", "1.2.3", "infx",
                          "nan(1)", "1e5.0", "-.e1"}) {
    EXPECT_FALSE(parse_number_text(bad).has_value()) << bad;
  }
}

TEST(BaseUnicode, TrimSpace) {
  EXPECT_EQ(trim_unicode("\xe3\x80\x80 a b\xc2\xa0\n"), "a b");
  EXPECT_EQ(trim_unicode("\xe2\x80\x8b"
                         "a"),
            "\xe2\x80\x8b"
            "a");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode("   "), "");
}

// trim_unicode tells ASCII bytes apart without decoding them; trimming by
// decoding every scalar must give the same.
std::string_view trim_by_decoding(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t j = begin;
    if (!is_unicode_space(decode_utf8(text, j))) break;
    begin = j;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t k = end - 1;
    while (k > begin && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    std::size_t j = k;
    if (!is_unicode_space(decode_utf8(text, j)) || j != end) break;
    end = k;
  }
  return text.substr(begin, end - begin);
}

TEST(BaseUnicode, TrimAgreesWithDecodingEveryScalar) {
  std::mt19937 rng(1612);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    const std::string_view got = trim_unicode(text);
    const std::string_view want = trim_by_decoding(text);
    EXPECT_EQ(got.data() - text.data(), want.data() - text.data()) << text;
    EXPECT_EQ(got.size(), want.size()) << text;
  }
}

TEST(BaseXmlText, EscapeAttr) {
  EXPECT_EQ(escape_attr("a&b\"c'd<e>f&amp;\n"), "a&amp;b&quot;c'd&lt;e&gt;f&amp;amp;\n");
}

// The C library's tests in the "C" locale (the one a program starts in) are
// the ASCII ones: no byte from 0x80 on is a letter, digit or capital.
TEST(BaseAscii, EveryByteAsTheCLocaleSaysIt) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(is_ascii_letter(c), std::isalpha(b) != 0) << b;
    EXPECT_EQ(is_ascii_digit(c), std::isdigit(b) != 0) << b;
    EXPECT_EQ(is_ascii_alnum(c), std::isalnum(b) != 0) << b;
    EXPECT_EQ(is_hex_digit(c), std::isxdigit(b) != 0) << b;
    EXPECT_EQ(hex_digit_value(c), std::isxdigit(b) ? std::stoi(std::string(1, c), nullptr, 16) : -1) << b;
    EXPECT_EQ(static_cast<unsigned char>(to_ascii_lower(c)), std::tolower(b)) << b;
    EXPECT_EQ(static_cast<unsigned char>(to_ascii_upper(c)), std::toupper(b)) << b;
    EXPECT_EQ(is_xml_space(c), b == ' ' || b == '\t' || b == '\r' || b == '\n') << b;
    // CSS's set is the C library's space set less the vertical tab.
    EXPECT_EQ(is_css_space(c), std::isspace(b) != 0 && b != '\v') << b;
  }
}

TEST(BaseAscii, Folding) {
  const struct {
    std::string_view text, lower;
    bool folds, starts;
  } cases[] = {
      {"NaN", "nan", true, true},
      {"Infinity", "inf", false, true},
      {"inf", "infinity", false, false},
      {"RGB(1,2,3)", "rgb(", false, true},
      {"", "", true, true},
      {"x", "", false, true},
      // Only ASCII capitals fold: bytes of a UTF-8 sequence and the bytes
      // next to the letter ranges ('@' and '[' are 'A' - 1 and 'Z' + 1) stay.
      {"\xc3\x89", "\xc3\xa9", false, false},
      {"@[", "`{", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folds_to(c.text, c.lower), c.folds) << c.text;
    EXPECT_EQ(starts_folded(c.text, c.lower), c.starts) << c.text;
  }
  EXPECT_EQ(ascii_lowered("ViewBox \xc3\x89-Z9"), "viewbox \xc3\x89-z9");
}

// The key read in one load from a buffer that holds eight bytes is the key
// read byte by byte, for every length around eight, and the order of keys is
// the byte order of the texts wherever the keys differ.
TEST(BaseLeadingBytesKey, OneLoadAgreesAndOrdersAsBytes) {
  std::mt19937_64 rng(5);
  const std::string buffer = [&] {
    std::string b(64, '\0');
    for (char& c : b) c = static_cast<char>(rng());
    return b;
  }();
  for (std::size_t from = 0; from < 24; ++from) {
    for (std::size_t n = 0; n <= 12 && from + n <= buffer.size(); ++n) {
      const std::string_view text(buffer.data() + from, n);
      const std::string_view rest(buffer.data() + from, buffer.size() - from);
      for (std::size_t end = from + n; end <= from + 12 && end <= buffer.size(); ++end) {
        ASSERT_EQ(leading_bytes_key(text, buffer.data() + end), leading_bytes_key(text)) << from << " " << n;
      }
      const std::string_view other = rest.substr(1, std::min<std::size_t>(n, rest.size() - 1));
      const std::uint64_t a = leading_bytes_key(text), b = leading_bytes_key(other);
      if (a != b) {
        EXPECT_EQ(a < b, text < other) << from << " " << n;
      }
    }
  }
  static_assert(leading_bytes_key("font") < leading_bytes_key("font-size"));
}

// The shortest fixed text reads back as the same float, and no text with a
// digit fewer after the point does.
TEST(BaseShortestNumber, ReadsBackAndIsShortest) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {2.5e-7, "0.00000025"},
      {1e23, "99999999999999991611392"},  // every whole digit, where JSON's form writes 1e+23
      {-123.456, "-123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(shortest_number(v), text) << v;
  EXPECT_EQ(shortest_number(5e-324).size(), 326u);

  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const double v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 100);
    std::string text = "x=";
    append_shortest_number(text, v);
    const std::string_view number = std::string_view(text).substr(2);
    ASSERT_EQ(parse_number_text(number), v) << number;
    const std::size_t point = number.find('.');
    if (point != std::string_view::npos && number.size() - point > 1) {
      const std::string shorter = fmt_number(v, number.size() - point - 2, false);
      ASSERT_NE(parse_number_text(shorter), v) << number;
    }
  }
}

}  // namespace
