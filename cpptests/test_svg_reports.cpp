// The pieces of the document reports that no Python function returns on
// their own: the input record and the path records.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "svg/reports/reports.h"
#include "svg/xml/reader.h"

using namespace lirk;
using namespace lirk::svg;

TEST(ReportsInput, MarkupFileAndFailure) {
  SvgSource markup = read_svg_text(" \n<svg/> ");
  EXPECT_EQ(markup.text, " \n<svg/> ");
  EXPECT_FALSE(markup.path);
  EXPECT_FALSE(markup.read_error);

  SvgSource missing = read_svg_text("no such file");
  EXPECT_EQ(missing.text, "no such file");
  EXPECT_FALSE(missing.path);

  SvgSource dir = read_svg_text("/");
  EXPECT_EQ(dir.path, std::optional<std::string>("/"));
  EXPECT_EQ(dir.read_error, std::optional<std::string>("Is a directory (os error 21)"));
  EXPECT_EQ(dir.text, "");

  // A NUL character makes the name test fail: the text is markup after all.
  SvgSource nul = read_svg_text(std::string_view("/\0x", 3));
  EXPECT_FALSE(nul.path);
  EXPECT_EQ(nul.text.size(), 3u);
}

TEST(ReportsInput, ParseErrorText) {
  EXPECT_EQ(xml_parse_error_text("Could not parse SVG: Malformed XML. 1:1 x"), "XML parse error: Malformed XML. 1:1 x");
  EXPECT_EQ(xml_parse_error_text("other"), "XML parse error: other");
}

TEST(ReportsPaths, RecordsAndWarnings) {
  auto root = parse_svg_element(
      "<svg><g id='g' transform='translate(1 2)'><rect id='r' width='2' height='1'/>"
      "<path d='M0 0z' transform='skewX(a)'/></g><polyline points='5'/><path/></svg>");
  ASSERT_TRUE(root);
  EXPECT_EQ(json::to_compact(iter_svg_paths_value(*root, 1)),
            "{\"paths\":[{\"d\":\"M1 2L3 2L3 3L1 3Z\",\"element\":\"rect\",\"id\":\"r\"},"
            "{\"d\":\"M1 2Z\",\"element\":\"path\",\"id\":\"\"}],"
            "\"warnings\":[\"Could not parse transform on <path>: skewX() transform requires 1 value\"]}");
}
