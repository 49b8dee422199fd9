// The style scanners and the declaration map: each fast scan held against
// the plain search it must agree with, and the canonical and merged forms
// against parsing and writing.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/scanner.h"
#include "svg/xml/element.h"
#include "test_inputs.h"

using namespace lirk;
using namespace lirk::svg;
using lirk::testing_inputs::random_css;

namespace {

TEST(CssStyle, ParseAndWrite) {
  EXPECT_EQ(parse_style("color:red;color:blue"), (StyleMap{{"color", "blue"}}));
  EXPECT_EQ(parse_style("a:b:c"), (StyleMap{{"a", "b:c"}}));
  EXPECT_EQ(parse_style("no colon"), StyleMap{});
  EXPECT_EQ(parse_style(std::nullopt), StyleMap{});
  EXPECT_EQ(parse_style(":red;fill:"), (StyleMap{{"", "red"}, {"fill", ""}}));
  EXPECT_EQ(style_text(parse_style(" fill : red ;stroke:blue;;fill:green ")), "fill:green;stroke:blue");
  EXPECT_EQ(style_text(parse_style("\u00a0fill\u2003:\u3000red")), "fill:red");
  EXPECT_EQ(style_text({{"b", "2"}, {"A", "1"}, {"a", "0"}}), "A:1;a:0;b:2");
  EXPECT_EQ(style_text({}), "");
}

// css_find steps over plain bytes at once; this is the byte-by-byte search
// it must agree with.
std::optional<std::size_t> css_find_by_byte(std::string_view text, std::size_t from, std::string_view stops) {
  const bool paren_stops = stops.find('(') != std::string_view::npos;
  std::size_t depth = 0;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
    if (c == '"' || c == '\'') {
      ++i;
      while (i < text.size() && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 2;
    } else if (c == '\\') {
      i += 2;
    } else {
      if (!paren_stops) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
      }
      ++i;
    }
  }
  return std::nullopt;
}

TEST(CssFind, AgreesWithByteByByteSearch) {
  std::mt19937 rng(1216);
  static constexpr std::string_view kStops[] = {";", ":", "{}", "{};", ",", "/", "{", "(", "();"};
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    const std::string_view stops = kStops[rng() % std::size(kStops)];
    const std::size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
    EXPECT_EQ(css_find(text, from, stops), css_find_by_byte(text, from, stops)) << text << " | " << stops;
  }
}

// for_each_style_piece finds the ";" and the first ":" in one scan; cutting
// at each ";" and then searching the piece for ":" must give the same.
TEST(CssStylePieces, AgreeWithCuttingThenSearching) {
  std::mt19937 rng(3003);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    std::vector<std::pair<std::string, std::size_t>> want, got;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t semi = css_find_by_byte(text, from, ";").value_or(text.size());
      const std::string piece = text.substr(from, semi - from);
      want.emplace_back(piece, css_find_by_byte(piece, 0, ":").value_or(std::string_view::npos));
      from = semi + 1;
    }
    for_each_style_piece(text, [&](std::string_view piece, std::size_t colon) { got.emplace_back(piece, colon); });
    EXPECT_EQ(got, want) << text;
  }
}

// Mostly plain styles, so that the quick cut without the general scan runs
// through whole texts and hands over to the scan in the middle of others;
// an emit that stops early must stop both at the same piece. Some texts are
// longer than the quick cut's marks hold.
TEST(CssStylePieces, QuickCutAgreesWithTheScan) {
  std::mt19937 rng(3113);
  static constexpr std::string_view kPlain[] = {"fill",         ":", ";", " ",         "#fff",     "-", "9", "\xc2\xa0",
                                                "stroke-width", "(", ")", "url(#x;y)", "url(#a:b)"};
  static constexpr std::string_view kRare[] = {"\"", "'", "/*", "*/", "/", "\\", "'a;b'", "\"(\""};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = round % 16 == 0 ? 200 + rng() % 400 : rng() % 30;
    for (std::size_t k = 0; k < n; ++k) {
      text += rng() % 12 == 0 ? kRare[rng() % std::size(kRare)] : kPlain[rng() % std::size(kPlain)];
    }
    const std::size_t limit = 1 + rng() % (n > 100 ? 400 : 8);
    std::vector<std::pair<std::string, std::size_t>> want, got;
    for (std::size_t from = 0; from <= text.size() && want.size() < limit;) {
      const std::size_t semi = css_find_by_byte(text, from, ";").value_or(text.size());
      const std::string piece = text.substr(from, semi - from);
      want.emplace_back(piece, css_find_by_byte(piece, 0, ":").value_or(std::string_view::npos));
      from = semi + 1;
    }
    for_each_style_piece(text, [&](std::string_view piece, std::size_t colon) {
      got.emplace_back(piece, colon);
      return got.size() < limit;
    });
    EXPECT_EQ(got, want) << text;
  }
}

// value_has_url looks at the bytes before each "("; a search for "url(" in
// any case must agree.
TEST(CssValueHasUrl, AgreesWithFoldedSearch) {
  std::mt19937 rng(4114);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = rng() % 12;
    for (std::size_t k = 0; k < n; ++k) text += "uUrRlL(5\xd5"[rng() % 9];
    EXPECT_EQ(value_has_url(text), lower_find(text, "url(").has_value()) << text;
  }
}

// A style text taken as canonical is skipped or read in order by the plugins;
// it must be what parsing and writing it gives, and StyleEntries gives the
// declarations in the order style_text writes them. Random texts and texts
// written by style_text (most of them canonical) are both tried.
TEST(CssCanonicalStyle, AgreesWithParsingAndWriting) {
  std::mt19937 rng(2026);
  static constexpr std::string_view kPieces[] = {
      "fill",  "font",     "font-size",  "marker", "marker-end", "line-height", "a",   "b",     ":",
      ":",     ";",        ";",          " ",      "\xc2\xa0",   "#fff",        "red", "'x;y'", "\"",
      "/*c*/", "url(a;b)", "!important", "\\",     "(",          ")",           "-"};
  int canonical = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Some long enough to fill several words of marks, or more than they hold.
    const std::size_t n = round % 10 < 2 ? rng() % 600 : rng() % 16;
    for (std::size_t k = 0; k < n; ++k) text += kPieces[rng() % std::size(kPieces)];
    if (round % 2 == 1) text = style_text(parse_style(text));
    if (is_canonical_style(text)) {
      ++canonical;
      EXPECT_EQ(style_text(parse_style(text)), text);
    }
    // In the order style_text writes them.
    std::vector<std::pair<std::string, std::string>> read, want;
    for (const auto& [name, value] : StyleEntries(text)) read.emplace_back(name, value);
    for (const auto& [name, value] : parse_style(text)) want.emplace_back(name, value);
    put_open_value_last(want.begin(), want.end(), [](const auto& d) { return std::string_view(d.second); });
    EXPECT_EQ(read, want) << text;
    // A merge writes exactly when the text is not canonical yet.
    std::string merged;
    EXPECT_EQ(merge_style_into(text, merged), !is_canonical_style(text)) << text;
  }
  EXPECT_GT(canonical, 5000);
}

// merged_style_text writes the declarations sorted without the map when no
// name comes twice and no shorthand follows a property it sets; it must
// write what the map does.
TEST(CssMergedStyleText, AgreesWithParsingAndWriting) {
  std::mt19937 rng(2727);
  static constexpr std::string_view kNames[] = {"fill",   "stroke",    "stroke-width", "opacity", "a",
                                                "B",      "fill-rule", "color",        "display", "font",
                                                "marker", "font-size", "marker-end",   ""};
  static constexpr std::string_view kValues[] = {"#fff",      "red", " 1 ", "none !important", "url(#a;b)", "'x;y'",
                                                 "\xc2\xa0x", "",    "2px", "/*c*/3"};
  static constexpr std::string_view kSeparators[] = {";", ";", "; ", " ;", ";;", ";\t"};
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const std::size_t n = rng() % 10;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) text += kSeparators[rng() % std::size(kSeparators)];
      // Mostly names said once and no shorthand, so that the quick way is taken.
      const std::size_t name = rng() % 4 == 0 ? rng() % std::size(kNames) : (k * 7 + round) % 13;
      text += kNames[name];
      text += rng() % 20 == 0 ? " " : "";
      text += rng() % 30 == 0 ? "" : ":";
      text += kValues[rng() % std::size(kValues)];
    }
    EXPECT_EQ(merged_style_text(text), style_text(parse_style(text))) << text;
  }
}

}  // namespace
