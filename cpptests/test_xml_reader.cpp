// The reader keeps one parser per thread and resets it for the next document.
// Whatever a document leaves in it (declared entities, bindings, a fault, a
// stop after the root, a declared encoding, a size past which it is freed),
// the next document must read exactly as it does with a new parser.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

using namespace lirk;
using namespace lirk::svg;

namespace {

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

}  // namespace
