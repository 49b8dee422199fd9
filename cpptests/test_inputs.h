// Inputs that several test files build: documents read into their trees,
// and random style texts for the agreement tests of the text scanners.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "svg/xml/reader.h"

namespace lirk::testing_inputs {

// The tree of a document; a document that does not read fails the test.
inline svg::XmlElement read_svg(std::string_view text) {
  auto r = svg::parse_svg_element(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? std::move(*r) : svg::XmlElement("error");
}

// Up to 23 pieces of style text strung together at random: names, the
// separators, quotes, comments, escapes, brackets, Unicode spaces and bytes
// that only look like them.
inline std::string random_css(std::mt19937& rng) {
  static constexpr std::string_view kPieces[] = {"a",
                                                 "fill",
                                                 ":",
                                                 ";",
                                                 " ",
                                                 "\t",
                                                 "\n",
                                                 "\"",
                                                 "'",
                                                 "/*",
                                                 "*/",
                                                 "/",
                                                 "*",
                                                 "\\",
                                                 "(",
                                                 ")",
                                                 "{",
                                                 "}",
                                                 ",",
                                                 "url(#x;y)",
                                                 "\xc2\xa0",
                                                 "\xe3\x80\x80",
                                                 "\xc2\x85",
                                                 "\x85",
                                                 "\xe2\x80\x8b",
                                                 "!important",
                                                 "9",
                                                 "-",
                                                 "#"};
  std::string out;
  const std::size_t n = rng() % 24;
  for (std::size_t k = 0; k < n; ++k) out += kPieces[rng() % std::size(kPieces)];
  return out;
}

}  // namespace lirk::testing_inputs
