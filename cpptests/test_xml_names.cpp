// The writer's name and text checks held against the reader itself: every
// name the writer accepts must read back, and every name it refuses must be
// one the reader refuses too.
#include <gtest/gtest.h>

#include <string>

#include "svg/xml/names.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

using namespace lirk;
using namespace lirk::svg;

namespace {

// Encodes one code point as UTF-8, choosing 1 to 4 bytes by its range; the first byte marks the
// length. For 0x800 it gives 0xE0, 0xA0, 0x80.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// True when the reader accepts the whole text as an SVG element.
bool reads(const std::string& text) { return parse_svg_element(text).has_value(); }

TEST(XmlNames, EveryCharacterAsTheReaderTakesIt) {
  int checked = 0;
  // Every code point below 0x10000 is tried, then every 0x101st one beyond it. That makes 63,483
  // plus 4,081 checks after the skips, which is why more than 65,000 are required.
  for (char32_t c = 1; c < 0x110000; c += c < 0x10000 ? 1 : 0x101) {
    // Surrogates are not characters and have no UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // White space ends a name in a tag; it is no name character either.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const std::string ch = utf8(c);
    // The writer's name check must agree with the reader in three places: as the first character
    // of an element name, as a later character, and inside an attribute name.
    ASSERT_EQ(is_xml_name(ch), reads("<" + ch + "/>")) << "as first character: U+" << std::hex << unsigned(c);
    ASSERT_EQ(is_xml_name("a" + ch), reads("<a" + ch + "/>")) << "as later character: U+" << std::hex << unsigned(c);
    ASSERT_EQ(is_xml_name("a" + ch), reads("<s a" + ch + "=\"1\"/>"))
        << "in an attribute: U+" << std::hex << unsigned(c);
    ++checked;
  }
  EXPECT_GT(checked, 65000);
}

TEST(XmlNames, ColonsAndBadBytes) {
  // A name may hold one colon, with a valid name on each side of it.
  for (const char* name : {"a:b", "xml:space", "_:_", "a.:b", "A-1.b_c", "ab\xC3\xA9:c", "a:\xC3\xA9", "\xC3\xA9:a"}) {
    EXPECT_TRUE(is_xml_name(name)) << name;
  }
  // These are refused: empty parts, a second colon, a local part that starts with a digit or
  // hyphen, a name that starts with a hyphen or dot, a space, and byte sequences that are not
  // acceptable UTF-8 name characters.
  for (const char* name : {"", ":", "a:", ":a", "a:b:c", "a:1", "a:-b", "-a", ".a", "a b", "a:b:", "a\xC3\xA9:1",
                           "\xC4", "a\xC4", "a\xC0\x80", "a\xED\xA0\x80", "a\xEF\xBF\xBD"}) {
    EXPECT_FALSE(is_xml_name(name)) << name;
  }
}

TEST(XmlText, WhatXmlCanHold) {
  // Empty text is accepted, and so are tab, line feed and carriage return.
  for (const char* text : {"", "a\tb\nc\r", "\xC3\xA9\xE2\x80\x83", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"}) {
    EXPECT_TRUE(is_xml_text(text)) << text;
    EXPECT_TRUE(check_xml_text(text, "--title").has_value());
  }
  const struct {
    std::string text, message;
  } refused[] = {
      {std::string("a\0b", 3), "--title holds the character U+0000, which XML cannot hold"},
      {"\x1F", "--title holds the character U+001F, which XML cannot hold"},
      {"\xEF\xBF\xBE", "--title holds the character U+FFFE, which XML cannot hold"},
      {"\xED\xA0\x80", "--title is not valid UTF-8"},
      {"\xC0\xAF", "--title is not valid UTF-8"},
      {"\xE2\x80", "--title is not valid UTF-8"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(is_xml_text(r.text)) << r.message;
    // check_xml_text puts the given option name in front of each message and names any code point
    // it refuses.
    auto checked = check_xml_text(r.text, "--title");
    ASSERT_FALSE(checked.has_value()) << r.message;
    EXPECT_EQ(checked.error().message, r.message);
  }
}

// The reader refuses what the writer must never write: each such attribute
// name is refused by the writer too.
TEST(XmlNames, WriterRefusesWhatTheReaderRefuses) {
  for (const char* name : {"a\xC4\xB2", "a\xF0\x90\x80\x80", "\xC2\xB7"}) {
    // Each name is first shown to be refused by the reader; then the writer must refuse it too
    // when serializing.
    ASSERT_FALSE(reads(std::string("<s ") + name + "=\"1\"/>")) << name;
    XmlElement e("svg");
    e.set_attr(name, "1");
    auto out = serialize_element(e, false, 0);
    ASSERT_FALSE(out.has_value()) << name;
    EXPECT_EQ(out.error().message,
              std::string("Could not serialize SVG: attribute name \"") + name + "\" is not an XML name");
  }
}

TEST(XmlTree, BindingsInForceNearestFirstThenByPrefix) {
  // In c's scope, c binds r, b binds the default and binds p again, and a binds q and p.
  auto root = parse_svg_element(R"(<a xmlns:q="2" xmlns:p="1"><b xmlns:p="3" xmlns="d"><c xmlns:r="4"/></b></a>)");
  ASSERT_TRUE(root.has_value());
  const XmlElement& c = *root->children[0].element()->children[0].element();
  std::string got;
  // Bindings are listed by prefix, with the default first. b's p=3 hides a's p=1, so each prefix
  // appears only once.
  for (const NsBinding& b : bindings_in_force(c.namespaces.get())) got += b.prefix + "=" + b.uri + " ";
  EXPECT_EQ(got, "=d p=3 q=2 r=4 ");
  EXPECT_EQ(lookup_namespace(c.namespaces.get(), "p"), "3");
  // A null scope gives no bindings.
  EXPECT_TRUE(bindings_in_force(nullptr).empty());
}

}  // namespace
