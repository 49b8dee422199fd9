// The document of a test, read; a test that cannot read it fails.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "svg/xml/reader.h"

inline lirk::svg::XmlElement read(std::string_view text) {
  auto r = lirk::svg::parse_svg_element(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? std::move(*r) : lirk::svg::XmlElement("error");
}
