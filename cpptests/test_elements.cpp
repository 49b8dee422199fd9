// The element table: its lookup, and the kind every element keeps through
// the plugins that rename elements.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "json/json.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"
#include "svg/xml/elements.h"
#include "svg/xml/reader.h"

using namespace lirk;
using namespace lirk::svg;

namespace {

// The kind of `name` by going through the whole table.
ElementKind kind_by_scan(std::string_view name) {
  for (const element_table::Entry& e : element_table::kEntries) {
    if (e.kind != ElementKind::kOther && e.name == name) return e.kind;
  }
  return ElementKind::kOther;
}

TEST(ElementTable, LookupAgreesWithScanningTheTable) {
  for (const element_table::Entry& e : element_table::kEntries) {
    if (e.kind == ElementKind::kOther) continue;
    const std::string name(e.name);
    EXPECT_EQ(element_kind(name), e.kind) << name;
    EXPECT_EQ(element_name(e.kind), name);
    // Near misses: one byte more or less, a capital, a prefix kept by mistake.
    std::string flipped = name;
    flipped[0] = static_cast<char>(flipped[0] ^ 0x20);
    for (const std::string& other :
         {name + "s", name.substr(1), name.substr(0, name.size() - 1), flipped, "svg:" + name, name + " "}) {
      EXPECT_EQ(element_kind(other), kind_by_scan(other)) << other;
    }
  }
  std::mt19937 rng(7);
  const std::string_view letters = "acdeghiklmnoprstuwyxPG";
  for (int i = 0; i < 200000; ++i) {
    std::string name(rng() % 9, 'a');
    for (char& c : name) c = letters[rng() % letters.size()];
    ASSERT_EQ(element_kind(name), kind_by_scan(name)) << name;
  }
}

// Every element of the tree has the kind of its name.
void expect_kinds_follow_names(XmlElement& root, std::string_view plugin) {
  walk_mut(root, [&](XmlElement& e) { EXPECT_EQ(e.kind, element_kind(e.name)) << plugin << ": " << e.name; });
}

TEST(ElementTable, KindsFollowEveryRename) {
  // Shapes that convertTransform and convertShapeToPath turn into paths,
  // below the root and as the root, among the other kinds.
  constexpr std::string_view kDocument =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink'>"
      "<g transform='translate(5 5)'><rect width='4' height='4'/><circle r='2'/><line x2='3'/>"
      "<polygon points='0 0 1 1 0 1'/><x:ellipse rx='1' ry='2'/></g>"
      "<defs><clipPath id='c'><rect width='1' height='1'/></clipPath></defs>"
      "<switch><text>a<tspan>b</tspan></text><foreignObject/></switch><use x:href='#c'/></svg>";
  const json::JsonValue none;
  for (const PluginEntry& entry : plugin_table()) {
    if (entry.work != PluginWork::Tree) continue;
    for (std::string_view root_text : {kDocument, std::string_view("<rect width='2' height='2'/>")}) {
      auto root = parse_svg_element(root_text);
      ASSERT_TRUE(root.has_value());
      const PluginArgs args{none, 4, std::nullopt};
      for (PluginHandler h : {entry.first, entry.then}) {
        if (h) h(*root, args);
      }
      expect_kinds_follow_names(*root, entry.name);
    }
  }
  XmlElement made(ElementKind::kPath);
  EXPECT_EQ(made.name, "path");
  made.rename(ElementKind::kSwitch);
  EXPECT_TRUE(made.is(ElementKind::kSwitch) && made.has(kDrawsOneChild) && made.name == "switch");
}

}  // namespace
