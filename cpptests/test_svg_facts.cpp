// The SVG facts the plugins, the cascade and the reports share: the test of
// URL texts that sanitizing removes and validation reports, and what refers
// to what (the ids a document names, from which sources and places).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "svg/facts/references.h"
#include "svg/facts/unsafe_url.h"
#include "svg/xml/reader.h"
#include "test_inputs.h"

using namespace lirk;
using namespace lirk::svg;
using lirk::testing_inputs::read_svg;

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

// The places are pre-order: svg 0, use 1, g 2, rect 3, style 4, path 5.
constexpr std::string_view kDocument =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink'>"
    "<use x:href='#used'/><g><rect fill='url(#paint)' style='clip-path:url( \"#clip\" )'/></g>"
    "<style>.a{mask:url(#sheet)}#selected{fill:red}</style><path href='#used' d='M0 0'/></svg>";

TEST(FactsIdReferences, EachSourceAndItsPlaces) {
  XmlElement root = read_svg(kDocument);
  const IdReferences hrefs(root, kFromHref);
  EXPECT_TRUE(hrefs.named("used"));
  EXPECT_FALSE(hrefs.named("paint") || hrefs.named("sheet"));
  const auto used = hrefs.places("used");
  ASSERT_TRUE(used);
  EXPECT_EQ(used->first, 1u);
  EXPECT_EQ(used->last, 5u);

  const IdReferences all(root, kFromAnywhere);
  for (std::string_view id : {"used", "paint", "clip", "sheet"}) EXPECT_TRUE(all.named(id)) << id;
  // A selector styles, it refers to nothing; nor does a part of an id.
  for (std::string_view id : {"selected", "use", "usedx", ""}) EXPECT_FALSE(all.named(id)) << id;
  EXPECT_EQ(all.places("clip")->first, 3u);
  // A sheet refers from the whole document.
  EXPECT_EQ(all.places("sheet")->first, 0u);
  EXPECT_FALSE(all.places("selected"));

  const IdReferences attributes(root, kFromAttributes);
  EXPECT_TRUE(attributes.named("paint"));
  EXPECT_FALSE(attributes.named("sheet"));
}

TEST(FactsIdReferences, ForgettingWhatAnElementHolds) {
  XmlElement root = read_svg(kDocument);
  IdReferences refs(root, kFromAnywhere);
  std::vector<std::string> gone;
  auto note = [&](std::string_view id) { gone.emplace_back(id); };
  XmlElement& use = *root.children[0].element();
  XmlElement& path = *root.children[3].element();
  XmlElement& rect = *root.children[1].element()->children[0].element();
  refs.forget_held_by(use, note);
  EXPECT_TRUE(gone.empty());  // the path still refers to it
  refs.forget_held_by(path, note);
  refs.forget_held_by(rect, note);
  EXPECT_EQ(gone, (std::vector<std::string>{"used", "paint", "clip"}));
  EXPECT_FALSE(refs.named("used"));
  // A sheet's references are held for good.
  XmlElement sheet_holder = read_svg("<style>.a{fill:url(#sheet)}</style>");
  refs.forget_held_by(sheet_holder, note);
  EXPECT_TRUE(refs.named("sheet"));
}

TEST(FactsIdReferences, EachSheetIsReadOnItsOwn) {
  // A quote left open ends with its sheet: the next one does not go on the id.
  XmlElement root = read_svg("<svg><style>a{fill:url('#g</style><style>b{}</style></svg>");
  EXPECT_TRUE(IdReferences(root, kFromSheetUrl).named("g"));
}

TEST(FactsSelectorIds, EscapesAreTold) {
  std::vector<std::string> ids;
  const std::string_view css = "#a, g #b-c{fill:#fff}@media x{#d{}}/* #e */ #f\\67{} '#h'";
  for_each_selector_id(css,
                       [&](std::size_t begin, std::size_t end) { ids.emplace_back(css.substr(begin, end - begin)); });
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b-c", "d", "f"}));
  EXPECT_TRUE(selector_escapes_id(css));
  EXPECT_TRUE(selector_escapes_id("#\\61 {}"));
  EXPECT_FALSE(selector_escapes_id("#a{content:'\\61'} .b\\:c{}"));
}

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
