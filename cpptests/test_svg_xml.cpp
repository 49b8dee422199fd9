// The document tree, its reader and its writer: the writer's name and text
// checks held against the reader itself (every name the writer accepts must
// read back, and every name it refuses must be one the reader refuses too),
// the parser kept between documents, and the tree helpers that the plugins
// build on.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"
#include "svg/xml/element_table.h"
#include "svg/xml/names.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"
#include "test_inputs.h"

using namespace lirk;
using namespace lirk::svg;
using lirk::testing_inputs::read_svg;

namespace {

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

bool reads(const std::string& text) { return parse_svg_element(text).has_value(); }

TEST(XmlNames, EveryCharacterAsTheReaderTakesIt) {
  int checked = 0;
  for (char32_t c = 1; c < 0x110000; c += c < 0x10000 ? 1 : 0x101) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // White space ends a name in a tag; it is no name character either.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const std::string ch = utf8(c);
    ASSERT_EQ(is_xml_name(ch), reads("<" + ch + "/>")) << "as first character: U+" << std::hex << unsigned(c);
    ASSERT_EQ(is_xml_name("a" + ch), reads("<a" + ch + "/>")) << "as later character: U+" << std::hex << unsigned(c);
    ASSERT_EQ(is_xml_name("a" + ch), reads("<s a" + ch + "=\"1\"/>"))
        << "in an attribute: U+" << std::hex << unsigned(c);
    ++checked;
  }
  EXPECT_GT(checked, 65000);
}

TEST(XmlNames, ColonsAndBadBytes) {
  for (const char* name : {"a:b", "xml:space", "_:_", "a.:b", "A-1.b_c", "ab\xC3\xA9:c", "a:\xC3\xA9", "\xC3\xA9:a"}) {
    EXPECT_TRUE(is_xml_name(name)) << name;
  }
  for (const char* name : {"", ":", "a:", ":a", "a:b:c", "a:1", "a:-b", "-a", ".a", "a b", "a:b:", "a\xC3\xA9:1",
                           "\xC4", "a\xC4", "a\xC0\x80", "a\xED\xA0\x80", "a\xEF\xBF\xBD"}) {
    EXPECT_FALSE(is_xml_name(name)) << name;
  }
}

TEST(XmlText, WhatXmlCanHold) {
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
    auto checked = check_xml_text(r.text, "--title");
    ASSERT_FALSE(checked.has_value()) << r.message;
    EXPECT_EQ(checked.error().message, r.message);
  }
}

// The reader refuses what the writer must never write: each such attribute
// name is refused by the writer too.
TEST(XmlNames, WriterRefusesWhatTheReaderRefuses) {
  for (const char* name : {"a\xC4\xB2", "a\xF0\x90\x80\x80", "\xC2\xB7"}) {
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
  auto root = parse_svg_element(R"(<a xmlns:q="2" xmlns:p="1"><b xmlns:p="3" xmlns="d"><c xmlns:r="4"/></b></a>)");
  ASSERT_TRUE(root.has_value());
  const XmlElement& c = *root->children[0].element()->children[0].element();
  std::string got;
  for (const NsBinding& b : bindings_in_force(c.namespaces.get())) got += b.prefix + "=" + b.uri + " ";
  EXPECT_EQ(got, "=d p=3 q=2 r=4 ");
  EXPECT_EQ(lookup_namespace(c.namespaces.get(), "p"), "3");
  EXPECT_TRUE(bindings_in_force(nullptr).empty());
}

// The reader keeps one parser per thread and resets it for the next document.
// Whatever a document leaves in it (declared entities, bindings, a fault, a
// stop after the root, a declared encoding, a size past which it is freed),
// the next document must read exactly as it does with a new parser.
// What reading a document gives: its compact text, or the fault.
std::string outcome(const std::string& doc) {
  Result<XmlElement> root = parse_svg_element(doc);
  if (!root) return "fault: " + root.error().message;
  Result<std::string> text = serialize_element(*root, false, 2);
  return text ? *text : "write fault: " + text.error().message;
}

std::vector<std::string> documents() {
  std::string many = "<svg";
  for (int i = 0; i < 20; ++i) many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  many += " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#a\" href=\"#b\"/>";
  std::string large = "<svg>";
  while (large.size() < (std::size_t{1} << 20)) large += "<g id=\"some-group\"/>";
  large += "</svg>";
  return {
      "<!DOCTYPE svg [<!ENTITY a \"x\">]><svg a=\"&a;\">&a;</svg>",
      "<svg>&a;</svg>",
      "<!DOCTYPE svg SYSTEM \"x.dtd\"><svg a=\"&b;\"/>",
      "<svg a=\"&b;\"/>",
      "<svg xmlns:p=\"u\" xmlns=\"d\"><p:g/></svg>",
      "<p:g/>",
      "<svg><g></svg>",
      "<svg/><junk",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg a=\"\xE9\"/>",
      "<svg a=\"\xC3\xA9\"/>",
      "<?xml-stylesheet href=\"a.css\"?><svg><![CDATA[x<y]]></svg>",
      "<svg><![CDATA[x",
      many,
      large,
      "<svg><text> <tspan>a</tspan> </text>\n</svg>",
  };
}

TEST(XmlReader, ReusedParserReadsAsANewOne) {
  const std::vector<std::string> docs = documents();
  // Each document on a thread of its own reads with a new parser.
  std::vector<std::string> fresh(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) {
    std::thread([&, i] { fresh[i] = outcome(docs[i]); }).join();
  }
  // On one thread, twice through, each document reads with the parser that
  // read the one before.
  std::thread([&] {
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(outcome(docs[i]), fresh[i]) << "document " << i;
    }
  }).join();
  EXPECT_EQ(fresh[1], "fault: Could not parse SVG: Malformed XML. 1:6 undefined entity");
  EXPECT_EQ(fresh[5], "fault: Could not parse SVG: Malformed XML. 1:1 unbound prefix");
  EXPECT_EQ(fresh[9], "<svg a=\"\xC3\xA9\"/>");
}

std::string names(const std::vector<XmlElement*>& list) {
  std::string out;
  for (const XmlElement* e : list) out += e->name + " ";
  return out;
}

TEST(XmlNames, LocalName) {
  EXPECT_EQ(local_name("xlink:href"), "href");
  EXPECT_EQ(local_name("{uri}x"), "x");
  EXPECT_EQ(local_name("{u:r}a:b:c"), "c");
  EXPECT_EQ(local_name("svg"), "svg");
  EXPECT_EQ(local_name("a:"), "");
  EXPECT_EQ(local_name("{a:b}c"), "c");  // a colon inside the braces is not the prefix's
  EXPECT_EQ(local_name("a:b}c"), "c");
}

TEST(XmlAttributes, ValueRemoveAndOrder) {
  XmlElement e = read_svg(R"(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><use xlink:href="#a" empty=""/></svg>)");
  XmlElement& use = *e.children[0].element();
  EXPECT_EQ(attr_value(use, "href"), "#a");
  EXPECT_EQ(attr_value(use, "empty"), "");
  EXPECT_FALSE(attr_value(use, "xlink"));
  attr_remove(use, "href");
  EXPECT_FALSE(attr_value(use, "href"));

  // A stored name with a prefix is a name of its own: data:x is not x.
  XmlElement x("rect");
  x.set_attr("data:x", "1");
  x.set_attr("x", "2");
  x.set_attr("y", "3");
  EXPECT_EQ(attr_value(x, "x"), "2");
  EXPECT_EQ(attr_value(x, "data:x"), "1");
  EXPECT_FALSE(attr_value(x, "data"));
  x.set_attr("data:x", "4");  // replaced in its place
  ASSERT_EQ(x.attributes.size(), 3u);
  EXPECT_EQ(x.attributes[0].value, "4");
  attr_remove(x, "x");
  ASSERT_EQ(x.attributes.size(), 2u);
  EXPECT_EQ(x.attributes[0].name, "data:x");
  EXPECT_EQ(x.attributes[1].name, "y");
  attr_remove(x, "data:x");
  EXPECT_TRUE(x.erase_attr("y"));
  EXPECT_FALSE(x.erase_attr("y"));
}

TEST(XmlLowerFind, Cases) {
  EXPECT_EQ(lower_find("abcd <!DOCTYPE svg>", "<!doctype"), 5u);
  EXPECT_FALSE(lower_find("abcd <!DOCTYPE svg>", "<!DOCTYPE"));
  EXPECT_EQ(lower_find("<?XML?><?xml", "<?xml", 1), 7u);
  EXPECT_FALSE(lower_find("<?xm", "<?xml"));
  // A needle that starts with a letter, a match that ends the text, a start beyond it.
  EXPECT_EQ(lower_find("x:FONT-Family", "font-family"), 2u);
  EXPECT_EQ(lower_find("ab<?xMl", "<?xml", 2), 2u);
  EXPECT_FALSE(lower_find("ab<?xMl", "<?xml", 3));
  EXPECT_FALSE(lower_find("<?xml", "<?xml", 9));
}

// lower_find looks for the first byte window by window with memchr; a plain
// byte-by-byte search with the text folded to lower case must agree.
TEST(XmlLowerFind, AgreesWithFoldedSearch) {
  std::mt19937 rng(4004);
  static constexpr std::string_view kNeedles[] = {"url(", "u", "none", "var(", "@import", "#", "ab", "a"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = rng() % 300;
    for (std::size_t k = 0; k < n; ++k) text += "aAbBuUrRlL(@#x"[rng() % 14];
    if (rng() % 3 == 0) text.insert(rng() % (text.size() + 1), rng() % 2 ? "URL(" : "uRl(");
    const std::string_view needle = kNeedles[rng() % std::size(kNeedles)];
    const std::size_t from = rng() % (text.size() + 2);
    std::string folded = text;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    std::optional<std::size_t> want;
    if (from <= folded.size()) {
      const std::size_t at = folded.find(needle, from);
      if (at != std::string::npos) want = at;
    }
    EXPECT_EQ(lower_find(text, needle, from), want) << text << " | " << needle << " | " << from;
  }
}

TEST(XmlWalks, PreOrderPostOrderAndRemoval) {
  XmlElement root = read_svg("<svg><g><path/><!--c--></g><rect/></svg>");
  std::vector<XmlElement*> list;
  walk_ref(root, list);
  EXPECT_EQ(names(list), "svg g path rect ");

  std::string post;
  walk_post_mut(root, [&](XmlElement& e) { post += e.name + " "; });
  EXPECT_EQ(post, "path g rect svg ");

  // The action may change the children of the element it is given.
  walk_mut(root, [](XmlElement& e) {
    if (e.name == "g") e.children.emplace_back(XmlElement("added"));
  });
  list.clear();
  walk_ref(root, list);
  EXPECT_EQ(names(list), "svg g path added rect ");

  // The root is never tested; a removed element's subtree is not looked at.
  std::string tested;
  const bool removed = remove_children_by(root, [&](const XmlElement& e) {
    tested += e.name + " ";
    return e.name == "g" || e.name == "svg";
  });
  EXPECT_TRUE(removed);
  EXPECT_EQ(tested, "g rect ");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_FALSE(remove_children_by(root, [](const XmlElement&) { return false; }));
}

TEST(XmlWalks, DeepTreesNeedNoStack) {
  constexpr int kDepth = 200000;
  XmlElement root("svg");
  XmlElement* at = &root;
  for (int i = 0; i < kDepth; ++i) {
    at->children.emplace_back(XmlElement("g"));
    at = at->children.back().element();
  }
  at->children.emplace_back(XmlText{"deep"});
  EXPECT_EQ(element_text(root), "deep");
  int count = 0;
  walk_mut(root, [&](XmlElement&) { ++count; });
  walk_post_mut(root, [&](XmlElement&) { ++count; });
  EXPECT_EQ(count, 2 * (kDepth + 1));
  // Moving a subtree over its own ancestor and freeing the rest.
  XmlElement inner = std::move(*root.children[0].element()->children[0].element());
  root = std::move(*inner.children[0].element());
  EXPECT_EQ(root.name, "g");
}

TEST(XmlText, ElementText) {
  XmlElement e = read_svg("<t>A<b>B</b><![CDATA[C]]><!--no--><?pi no?></t>");
  EXPECT_EQ(element_text(e), "ABC");
  EXPECT_EQ(element_text(XmlElement("t")), "");
}

TEST(XmlWriter, Namespaces) {
  XmlElement e = read_svg(R"(<s:svg xmlns:s="urn:s" xmlns="urn:d"><g/><s:g xmlns:s="urn:t"/></s:svg>)");
  EXPECT_EQ(element_namespace(e), "urn:s");
  EXPECT_EQ(element_namespace(*e.children[0].element()), "urn:d");
  EXPECT_EQ(element_namespace(*e.children[1].element()), "urn:t");
  EXPECT_FALSE(element_namespace(XmlElement("path")));
  // Elements made by the system declare nothing and keep their parent's bindings.
  e.children.emplace_back(XmlElement("path"));
  EXPECT_EQ(*serialize_element(e, false, 2),
            R"(<s:svg xmlns="urn:d" xmlns:s="urn:s"><g/><s:g xmlns:s="urn:t"/><path/></s:svg>)");
}

// Two names written twice in one tag: the fault names the first to repeat
// one before it, however many other names the tag holds (past 16 the writer
// compares them by sorting).
TEST(XmlWriter, RepeatedNamesAreReportedAlikeWhateverTheTagHolds) {
  for (int others : {0, 3, 20, 200}) {
    XmlElement plain("svg");
    XmlElement prefixed("svg");
    for (const char* p : {"p", "q", "r", "s", "t"}) {
      const char* uri = *p == 't' ? "urn:3" : (*p < 'r' ? "urn:2" : "urn:1");
      prefixed.attributes.push_back({std::string("xmlns:") + p, uri});
    }
    for (const char* n : {"z", "y"}) plain.attributes.push_back({n, "1"});
    for (const char* n : {"p:x", "q:x", "r:x", "s:x"}) prefixed.attributes.push_back({n, "1"});
    for (int i = 0; i < others; ++i) {
      std::string name = "t:a";
      name += std::to_string(i);
      prefixed.attributes.push_back({name, "1"});
      plain.attributes.push_back({name.substr(2), "1"});
    }
    for (const char* n : {"z", "y"}) plain.attributes.push_back({n, "2"});
    auto a = serialize_element(plain, false, 0);
    ASSERT_FALSE(a.has_value()) << others;
    EXPECT_EQ(a.error().message, "Could not serialize SVG: attribute \"z\" written twice in one tag") << others;
    auto b = serialize_element(prefixed, false, 0);
    ASSERT_FALSE(b.has_value()) << others;
    EXPECT_EQ(b.error().message, "Could not serialize SVG: attributes \"p:x\" and \"q:x\" are one attribute") << others;
  }
}

// The place of the row named `name` by going through the whole table (0 for
// none).
template <class Entry, std::size_t N>
std::size_t place_by_scan(const Entry (&rows)[N], std::string_view name) {
  for (std::size_t i = 1; i < N; ++i) {
    if (rows[i].name == name) return i;
  }
  return 0;
}

// A table's lookup (`place` of a name) against going through the table: for
// each name, its near misses (one byte more or less, a capital, a prefix
// kept by mistake), and random names of `letters`.
template <class Entry, std::size_t N, class Place>
void expect_lookup_agrees_with_scan(const Entry (&rows)[N], Place place, std::string_view letters) {
  for (std::size_t i = 1; i < N; ++i) {
    const std::string name(rows[i].name);
    EXPECT_EQ(place(name), i) << name;
    std::string flipped = name;
    flipped[0] = static_cast<char>(flipped[0] ^ 0x20);
    for (const std::string& other :
         {name + "s", name.substr(1), name.substr(0, name.size() - 1), flipped, "svg:" + name, name + " "}) {
      EXPECT_EQ(place(other), place_by_scan(rows, other)) << other;
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    std::string name(rng() % 9, 'a');
    for (char& c : name) c = letters[rng() % letters.size()];
    ASSERT_EQ(place(name), place_by_scan(rows, name)) << name;
  }
}

TEST(XmlElementTable, LookupAgreesWithScanningTheTable) {
  for (const element_table::Entry& e : element_table::kEntries) EXPECT_EQ(element_name(e.kind), e.name);
  expect_lookup_agrees_with_scan(
      element_table::kEntries, [](std::string_view name) { return static_cast<std::size_t>(element_kind(name)); },
      "acdeghiklmnoprstuwyxPG");
}

TEST(XmlAttributeTable, LookupAgreesWithScanningTheTable) {
  for (const attribute_table::Entry& e : attribute_table::kEntries) EXPECT_EQ(attribute_name(e.id), e.name);
  expect_lookup_agrees_with_scan(
      attribute_table::kEntries, [](std::string_view name) { return static_cast<std::size_t>(attribute_id(name)); },
      "-acdefghiklmnoprstwxy12L");
  // Read with capitals as small letters: the name folded, then looked up.
  std::mt19937 rng(11);
  for (const attribute_table::Entry& e : attribute_table::kEntries) {
    std::string name(e.name);
    for (char& c : name) c = rng() % 2 ? to_ascii_upper(c) : c;
    EXPECT_EQ(attribute_id_folded(name),
              static_cast<AttributeId>(place_by_scan(attribute_table::kEntries, ascii_lowered(name))))
        << name;
  }
}

}  // namespace
