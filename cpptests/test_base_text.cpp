// The byte tests, keys and number texts of base that every reader shares:
// each against an independent reference over all of its inputs where they
// are few (every byte), or over random ones.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/ascii.h"
#include "base/number.h"
#include "base/text_match.h"

using namespace lirk;

// The C library's tests in the "C" locale (the one a program starts in) are
// the ASCII ones: no byte from 0x80 on is a letter, digit or capital.
TEST(Ascii, EveryByteAsTheCLocaleSaysIt) {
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

TEST(Ascii, Folding) {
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
TEST(LeadingBytesKey, OneLoadAgreesAndOrdersAsBytes) {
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
TEST(ShortestNumber, ReadsBackAndIsShortest) {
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
