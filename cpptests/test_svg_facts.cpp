// The test of URL texts that sanitizing removes and validation reports.
#include <gtest/gtest.h>

#include <string>

#include "svg/facts/unsafe_url.h"

using lirk::svg::is_unsafe_url_text;

namespace {

struct Case {
  const char* text;
  bool remove_external;
  bool allow_data_images;
  bool unsafe;
};

const Case kCases[] = {
    // Script markers anywhere, in any letter case, quoted or spaced.
    {"javascript:alert(1)", false, true, true},
    {"  JavaScript:alert(1) ", false, true, true},
    {"\"'javascript:x'\"", false, true, true},
    {"fill:url(javascript:x)", false, true, true},
    {"VBScript:msgbox", false, true, true},
    {"width:expression(alert(1))", false, true, true},
    {"java script:x", false, true, false},
    {"fill: red", false, true, false},
    // Short texts: only "//" with external removal.
    {"//a", true, true, true},
    {"//a", false, true, false},
    {"/a", true, true, false},
    {"", true, true, false},
    {"data", false, false, false},
    // Data URLs.
    {"data:image/png;base64,AAAA", false, true, false},
    {"data:image/png;base64,AAAA", true, true, false},
    {"data:image/png;base64,AAAA", false, false, true},
    {"data:text/plain,hi", false, true, true},
    {"data:text/html,<b>", false, true, true},
    {"data:imag", false, true, true},
    {"DATA:IMAGE/SVG+XML,x", false, true, false},
    // External addresses only with removal.
    {"//example.org/a.png", true, true, true},
    {"/local/a.png", true, true, false},
    {"http://example.org", true, true, true},
    {"HTTPS://example.org", true, true, true},
    {"http://example.org", false, true, false},
    {"fill:url(https://x/#a)", true, true, true},
    {"fill:url(//x/#a)", true, true, true},
    {"fill:url(https://x/#a)", false, true, false},
    {"#local", true, true, false},
    {"data:image/png,url(http://x)", true, true, true},
};

}  // namespace

TEST(FactsUnsafeUrl, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(is_unsafe_url_text(c.text, c.remove_external, c.allow_data_images), c.unsafe)
        << '"' << c.text << "\" R=" << c.remove_external << " A=" << c.allow_data_images;
  }
}

TEST(FactsUnsafeUrl, UnicodeSpaceTrimmedAndInnerQuotesKept) {
  // U+00A0 around the text is trimmed; a space inside the quotes stays.
  EXPECT_TRUE(is_unsafe_url_text("\xC2\xA0javascript:x\xC2\xA0", false, true));
  EXPECT_TRUE(is_unsafe_url_text("' //x'", true, true) == false);
  EXPECT_TRUE(is_unsafe_url_text("'//x.org'", true, true));
}
