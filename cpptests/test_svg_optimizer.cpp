// The optimizer's pieces that no Python function reaches on their own: the
// plugin lookup and the root step of shape conversion, the option records,
// the fast paths of cleanupAttrs and sortAttrs held against the plain way,
// and the box mergePaths reads from path data (what it holds for each kind
// of command, what it refuses, and that it is the box of the parsed
// segments).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "json/json.h"
#include "pathdata/path.h"
#include "svg/optimizer/options.h"
#include "svg/optimizer/plugins.h"
#include "svg/optimizer/plugins_merge_paths.h"
#include "svg/optimizer/plugins_shapes.h"
#include "svg/xml/element.h"
#include "svg/xml/element_table.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"
#include "test_inputs.h"

using namespace lirk;
using namespace lirk::svg;
using lirk::testing_inputs::read_svg;

namespace {

TEST(OptimizerPlugins, LookupAndRootStep) {
  EXPECT_EQ(find_plugin("removeScripts")->name, "removeScripts");
  EXPECT_EQ(find_plugin("preset-default"), nullptr);
  EXPECT_EQ(find_plugin("removescripts"), nullptr);

  XmlElement e = read_svg(
      R"(<rect xmlns="urn:d" id="r" x="1" width="2" d="old" points="0" fill="red"><title/></rect>)");
  turn_into_path(e, "M0 0");
  EXPECT_EQ(*serialize_element(e, false, 2), R"(<path xmlns="urn:d" id="r" d="M0 0" fill="red"><title/></path>)");
}

TEST(OptimizerOptions, ReadRecords) {
  auto v = json::parse(R"(["none", [{"name": "removeTitle"}, ["prefixIds", {"prefix": "p"}]], ["a"], 2, true,
                          true, 3, "lf", true, "enc"])");
  ASSERT_TRUE(v);
  auto o = read_optimize_options(*v);
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->preset, "none");
  ASSERT_EQ(o->plugins.size(), 2u);
  EXPECT_TRUE(o->plugins[0].params.is_null());
  EXPECT_EQ(o->plugins[1].params.find("prefix")->as_string(), "p");
  EXPECT_EQ(o->disabled, std::vector<std::string>{"a"});
  EXPECT_EQ(o->float_precision, 2u);
  EXPECT_TRUE(o->multipass && o->pretty && o->final_newline);
  EXPECT_EQ(o->indent, 3u);
  EXPECT_EQ(o->eol, "lf");
  EXPECT_EQ(o->datauri, "enc");

  auto d = parse_optimize_options(" \n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->preset, "default");
  EXPECT_FALSE(d->float_precision);
  EXPECT_EQ(d->indent, 2u);
  auto n = parse_optimize_options(R"({"float_precision": null, "plugins": [{"name": "x", "params": null}]})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->float_precision);
  EXPECT_TRUE(n->plugins[0].params.is_null());
}

// cleanupAttrs copies a value between the runs of white space it rewrites;
// splitting the value into words by decoding every scalar and joining them
// with single spaces must give the same, for values long and short.
TEST(OptimizerCleanupAttrs, AgreesWithSplittingIntoWords) {
  std::mt19937 rng(7117);
  static constexpr std::string_view kPieces[] = {
      "a",  "M",    "0,0",      "12.5",         " ",        " ",    "  ",       "\t",           "\n",
      "\r", "\x01", "\xc2\xa0", "\xe3\x80\x80", "\xc2\x85", "\x85", "\xc3\xa9", "stroke-width", "-"};
  const json::JsonValue params = json::JsonValue::object();
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = rng() % (round % 8 == 0 ? 120 : 16);
    for (std::size_t k = 0; k < n; ++k)
      text += rng() % 3 == 0 ? kPieces[rng() % 4] : kPieces[rng() % std::size(kPieces)];
    std::string want;
    std::size_t word = std::string::npos;
    for (std::size_t i = 0; i <= text.size();) {
      const std::size_t at = i;
      const bool space = i == text.size() || is_unicode_space(decode_utf8(text, i));
      if (at == text.size()) ++i;
      if (space && word != std::string::npos) {
        if (!want.empty()) want += ' ';
        want += text.substr(word, at - word);
        word = std::string::npos;
      } else if (!space && word == std::string::npos) {
        word = at;
      }
    }
    XmlElement e("g");
    e.attributes.push_back({"a", text});
    const bool changed = handlers::cleanup_attrs(e, PluginArgs{params, 4, std::nullopt});
    EXPECT_EQ(e.attributes[0].value, want) << text;
    EXPECT_EQ(changed, want != text) << text;
  }
}

// sortAttrs moves the attributes along the cycles of the order it finds; a
// stable sort of a copy (d first, then by local name) must give the same.
TEST(OptimizerSortAttrs, AgreesWithStableSort) {
  std::mt19937 rng(8118);
  static constexpr std::string_view kNames[] = {"d", "x", "y", "id", "style", "a:d", "{u}x", "xlink:href", "fill", ""};
  const json::JsonValue params = json::JsonValue::object();
  for (int round = 0; round < 5000; ++round) {
    XmlElement e("g");
    const std::size_t n = rng() % (round % 10 == 0 ? 40 : 9);
    for (std::size_t k = 0; k < n; ++k)
      e.attributes.push_back({std::string(kNames[rng() % std::size(kNames)]), std::to_string(k)});
    std::vector<XmlAttribute> want = e.attributes;
    std::stable_sort(want.begin(), want.end(), [](const XmlAttribute& a, const XmlAttribute& b) {
      if ((a.name == "d") != (b.name == "d")) return a.name == "d";
      return local_name(a.name) < local_name(b.name);
    });
    handlers::sort_attrs(e, PluginArgs{params, 4, std::nullopt});
    ASSERT_EQ(e.attributes.size(), want.size());
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(e.attributes[k].name, want[k].name);
      EXPECT_EQ(e.attributes[k].value, want[k].value);
    }
  }
}

struct BoxCase {
  const char* text;
  double x0, y0, x1, y1;
};

TEST(OptimizerPathBox, HoldsWhatEachCommandDraws) {
  const BoxCase cases[] = {
      {"M1 2 L3 -4", 1, -4, 3, 2},
      {"m1 1 2 2", 1, 1, 3, 3},                        // pairs after a move are lines
      {"M1 1 h4 V-3 H2", 1, -3, 5, 1},
      {"m10 10 h5 v5 z m-20 -20", -10, -10, 15, 15},   // after z the subpath's start is current
      {"M0 0 C0 10 10 10 10 0 S20 0 20 0", 0, -10, 20, 10},       // S reflects the last control
      {"M0 0 C0 10 10 10 10 0 L10 0 S20 0 20 0", 0, 0, 20, 10},   // not after a line
      {"M0 0 Q5 10 10 0 T20 0 T30 0", 0, -10, 30, 10},            // T reflects, chained
      {"M0 0 Q5 10 10 0 Z T20 0", 0, 0, 20, 10},                  // not after a close
      {"M0 0 A1 1 0 0 1 10 0", 0, -5, 10, 5},   // radii scaled to reach the end: the whole circle
      {"M0 0 a-1 -1 0 0 1 10 0", 0, -5, 10, 5},
      {"M0 0 A0 5 0 0 1 10 0", 0, 0, 10, 0},    // a zero radius draws a line
  };
  for (const BoxCase& c : cases) {
    const std::optional<PathBox> box = path_box(c.text);
    ASSERT_TRUE(box) << c.text;
    EXPECT_FALSE(box->empty) << c.text;
    EXPECT_EQ(box->x0, c.x0) << c.text;
    EXPECT_EQ(box->y0, c.y0) << c.text;
    EXPECT_EQ(box->x1, c.x1) << c.text;
    EXPECT_EQ(box->y1, c.y1) << c.text;
  }
  for (const char* blank : {"", " \t\r\n"}) {
    const std::optional<PathBox> box = path_box(blank);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->empty);
  }
  // An error anywhere, or a point beyond the float range, gives no box.
  for (const char* text : {"L1 2", "M1 2 L3", "M1 2 L3 4 #", "M1 2,", "M1 2 Z 5", "M1 2 B3", "M1e400 0",
                           "M1e308 0 l1e308 0", "M1 2\xc2\xa0L3 4"}) {
    EXPECT_FALSE(path_box(text)) << text;
  }
}

// Counts what the reader hands out.
struct Count final : SegmentSink {
  void add(const Segment&) override { ++n; }
  std::size_t n = 0;
};

// Random path texts, mostly well formed: every command in both cases with
// one to three groups, every separator, numbers up to the float range (so
// relative steps may overflow), now and then one character changed.
std::string random_box_text(std::mt19937_64& rng) {
  static const char* const kNumbers[] = {"1",  "0",      "-2.5",  ".5", "1e2",    "-1e308", "1e308", "3",
                                         "-0", "1.5e-3", "9e307", "+1", "-.5e+1", "1.",     "-7.25", "0.001"};
  static const char* const kSeparators[] = {" ", ",", " , ", "\t", "\n ", ""};
  auto number = [&] { return kNumbers[rng() % std::size(kNumbers)]; };
  std::string t = rng() % 2 ? "M" : "m";
  t += number();
  t += ' ';
  t += number();
  for (int k = 0, n = static_cast<int>(rng() % 8); k < n; ++k) {
    const char c = "MmLlHhVvCcSsQqTtAaZz"[rng() % 20];
    t += c;
    if (rng() % 2) t += ' ';
    const char upper = static_cast<char>(c & ~0x20);
    const int arity = upper == 'Z'                   ? 0
                      : upper == 'H' || upper == 'V' ? 1
                      : upper == 'C'                 ? 6
                      : upper == 'A'                 ? 7
                      : upper == 'S' || upper == 'Q' ? 4
                                                     : 2;
    const int groups = arity ? 1 + static_cast<int>(rng() % 3) : 0;
    for (int g = 0; g < groups; ++g) {
      for (int j = 0; j < arity; ++j) {
        if (g || j) t += kSeparators[rng() % std::size(kSeparators)];
        t += upper == 'A' && (j == 3 || j == 4) ? (rng() % 2 ? "1" : "0") : number();
      }
    }
    if (rng() % 3 == 0) t += ' ';
  }
  if (rng() % 10 == 0) t[rng() % t.size()] = " ,.-e1Mz"[rng() % 8];
  return t;
}

// path_box reads by the renderers' grammar; where that grammar reads the
// text, the box must be the one of the segments the path model parses,
// to the bit, and none where a point is beyond the float range.
TEST(OptimizerPathBox, IsTheBoxOfTheParsedSegments) {
  std::mt19937_64 rng(20261216);
  std::size_t boxed = 0;
  for (int it = 0; it < 100000; ++it) {
    const std::string text = random_box_text(rng);
    const std::optional<PathBox> box = path_box(text);
    Count count;
    if (!read_path_data(text, PathGrammar::renderer, count)) {
      EXPECT_FALSE(box) << text;
      continue;
    }
    const Result<PathDataCore> parsed = PathDataCore::parse(text);
    ASSERT_TRUE(parsed) << text;
    PathBox expected;
    for (const Segment& s : parsed->segments) expected.add(s);
    if (!std::isfinite(expected.x0) || !std::isfinite(expected.y0) || !std::isfinite(expected.x1) ||
        !std::isfinite(expected.y1)) {
      EXPECT_FALSE(box) << text;
      continue;
    }
    ASSERT_TRUE(box) << text;
    EXPECT_EQ(std::memcmp(&box->x0, &expected.x0, 4 * sizeof(double)), 0) << text;
    ++boxed;
  }
  EXPECT_GT(boxed, 20000u);  // the texts exercise boxes, not only refusals
}

// Every element of the tree has the kind of its name.
void expect_kinds_follow_names(XmlElement& root, std::string_view plugin) {
  walk_mut(root, [&](XmlElement& e) { EXPECT_EQ(e.kind, element_kind(e.name)) << plugin << ": " << e.name; });
}

TEST(OptimizerElementKinds, KindsFollowEveryRename) {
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
    if (entry.work != PluginWork::kTree) continue;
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
