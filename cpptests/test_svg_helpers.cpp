// The tree helpers that the plugins build on, and the option records, where
// no Python path reaches them yet.
#include <gtest/gtest.h>
#include <algorithm>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "read_svg.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/scanner.h"
#include "svg/optimizer/options.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

using namespace lirk;
using namespace lirk::svg;

namespace {

std::string names(const std::vector<XmlElement*>& list) {
  std::string out;
  for (const XmlElement* e : list) out += e->name + " ";
  return out;
}

TEST(SvgNames, LocalName) {
  EXPECT_EQ(local_name("xlink:href"), "href");
  EXPECT_EQ(local_name("{uri}x"), "x");
  EXPECT_EQ(local_name("{u:r}a:b:c"), "c");
  EXPECT_EQ(local_name("svg"), "svg");
  EXPECT_EQ(local_name("a:"), "");
  EXPECT_EQ(local_name("{a:b}c"), "c");  // a colon inside the braces is not the prefix's
  EXPECT_EQ(local_name("a:b}c"), "c");
}

TEST(SvgAttributes, ValueRemoveAndOrder) {
  XmlElement e = read(R"(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><use xlink:href="#a" empty=""/></svg>)");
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

TEST(SvgText, LowerFind) {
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

TEST(SvgWalks, PreOrderPostOrderAndRemoval) {
  XmlElement root = read("<svg><g><path/><!--c--></g><rect/></svg>");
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

TEST(SvgWalks, DeepTreesNeedNoStack) {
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

TEST(SvgText, ElementText) {
  XmlElement e = read("<t>A<b>B</b><![CDATA[C]]><!--no--><?pi no?></t>");
  EXPECT_EQ(element_text(e), "ABC");
  EXPECT_EQ(element_text(XmlElement("t")), "");
}

TEST(SvgStyle, ParseAndWrite) {
  EXPECT_EQ(parse_style("color:red;color:blue"), (StyleMap{{"color", "blue"}}));
  EXPECT_EQ(parse_style("a:b:c"), (StyleMap{{"a", "b:c"}}));
  EXPECT_EQ(parse_style("no colon"), StyleMap{});
  EXPECT_EQ(parse_style(std::nullopt), StyleMap{});
  EXPECT_EQ(parse_style(":red;fill:"), (StyleMap{{"", "red"}, {"fill", ""}}));
  EXPECT_EQ(style_text(parse_style(" fill : red ;stroke:blue;;fill:green ")), "fill:green;stroke:blue");
  EXPECT_EQ(style_text(parse_style("\u00a0fill\u2003:\u3000red")), "fill:red");
  EXPECT_EQ(style_text({{"b", "2"}, {"A", "1"}, {"a", "0"}}), "A:1;a:0;b:2");
  EXPECT_EQ(style_text({}), "");
}

TEST(SvgWriter, EscapeAttr) { EXPECT_EQ(escape_attr("a&b\"c'd<e>f&amp;\n"), "a&amp;b&quot;c'd&lt;e&gt;f&amp;amp;\n"); }

TEST(SvgWriter, Namespaces) {
  XmlElement e = read(R"(<s:svg xmlns:s="urn:s" xmlns="urn:d"><g/><s:g xmlns:s="urn:t"/></s:svg>)");
  EXPECT_EQ(element_namespace(e), "urn:s");
  EXPECT_EQ(element_namespace(*e.children[0].element()), "urn:d");
  EXPECT_EQ(element_namespace(*e.children[1].element()), "urn:t");
  EXPECT_FALSE(element_namespace(XmlElement("path")));
  // Elements made by the system declare nothing and keep their parent's bindings.
  e.children.emplace_back(XmlElement("path"));
  EXPECT_EQ(*serialize_element(e, false, 2),
            R"(<s:svg xmlns="urn:d" xmlns:s="urn:s"><g/><s:g xmlns:s="urn:t"/><path/></s:svg>)");
}

TEST(SvgPlugins, TableAndRootStep) {
  ASSERT_EQ(plugin_table().size(), kPluginCount);
  EXPECT_EQ(find_plugin("removeScripts")->first, find_plugin("removeScriptElement")->first);
  EXPECT_TRUE(find_plugin("collapseGroups")->repeated);
  EXPECT_EQ(find_plugin("preset-default"), nullptr);

  XmlElement e = read(R"(<rect xmlns="urn:d" id="r" x="1" width="2" d="old" points="0" fill="red"><title/></rect>)");
  turn_into_path(e, "M0 0");
  EXPECT_EQ(*serialize_element(e, false, 2), R"(<path xmlns="urn:d" id="r" d="M0 0" fill="red"><title/></path>)");
}

TEST(SvgOptions, ReadRecords) {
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

// css_find steps over plain bytes at once; this is the byte-by-byte search
// it must agree with.
std::optional<std::size_t> css_find_by_byte(std::string_view text, std::size_t from, std::string_view stops) {
  const bool paren_stops = stops.find('(') != std::string_view::npos;
  std::size_t depth = 0;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
    if (c == '"' || c == '\'') {
      ++i;
      while (i < text.size() && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 2;
    } else if (c == '\\') {
      i += 2;
    } else {
      if (!paren_stops) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
      }
      ++i;
    }
  }
  return std::nullopt;
}

std::string random_css(std::mt19937& rng) {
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

TEST(CssFind, AgreesWithByteByByteSearch) {
  std::mt19937 rng(1216);
  static constexpr std::string_view kStops[] = {";", ":", "{}", "{};", ",", "/", "{", "(", "();"};
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    const std::string_view stops = kStops[rng() % std::size(kStops)];
    const std::size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
    EXPECT_EQ(css_find(text, from, stops), css_find_by_byte(text, from, stops)) << text << " | " << stops;
  }
}

// for_each_style_piece finds the ";" and the first ":" in one scan; cutting
// at each ";" and then searching the piece for ":" must give the same.
TEST(StylePieces, AgreeWithCuttingThenSearching) {
  std::mt19937 rng(3003);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    std::vector<std::pair<std::string, std::size_t>> want, got;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t semi = css_find_by_byte(text, from, ";").value_or(text.size());
      const std::string piece = text.substr(from, semi - from);
      want.emplace_back(piece, css_find_by_byte(piece, 0, ":").value_or(std::string_view::npos));
      from = semi + 1;
    }
    for_each_style_piece(text, [&](std::string_view piece, std::size_t colon) { got.emplace_back(piece, colon); });
    EXPECT_EQ(got, want) << text;
  }
}

// Mostly plain styles, so that the quick cut without the general scan runs
// through whole texts and hands over to the scan in the middle of others;
// an emit that stops early must stop both at the same piece. Some texts are
// longer than the quick cut's marks hold.
TEST(StylePieces, QuickCutAgreesWithTheScan) {
  std::mt19937 rng(3113);
  static constexpr std::string_view kPlain[] = {"fill",         ":", ";", " ",         "#fff",     "-", "9", "\xc2\xa0",
                                                "stroke-width", "(", ")", "url(#x;y)", "url(#a:b)"};
  static constexpr std::string_view kRare[] = {"\"", "'", "/*", "*/", "/", "\\", "'a;b'", "\"(\""};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = round % 16 == 0 ? 200 + rng() % 400 : rng() % 30;
    for (std::size_t k = 0; k < n; ++k) {
      text += rng() % 12 == 0 ? kRare[rng() % std::size(kRare)] : kPlain[rng() % std::size(kPlain)];
    }
    const std::size_t limit = 1 + rng() % (n > 100 ? 400 : 8);
    std::vector<std::pair<std::string, std::size_t>> want, got;
    for (std::size_t from = 0; from <= text.size() && want.size() < limit;) {
      const std::size_t semi = css_find_by_byte(text, from, ";").value_or(text.size());
      const std::string piece = text.substr(from, semi - from);
      want.emplace_back(piece, css_find_by_byte(piece, 0, ":").value_or(std::string_view::npos));
      from = semi + 1;
    }
    for_each_style_piece(text, [&](std::string_view piece, std::size_t colon) {
      got.emplace_back(piece, colon);
      return got.size() < limit;
    });
    EXPECT_EQ(got, want) << text;
  }
}

// lower_find looks for the first byte window by window with memchr; a plain
// byte-by-byte search with the text folded to lower case must agree.
TEST(LowerFind, AgreesWithFoldedSearch) {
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

// value_has_url looks at the bytes before each "("; a search for "url(" in
// any case must agree.
TEST(ValueHasUrl, AgreesWithFoldedSearch) {
  std::mt19937 rng(4114);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t n = rng() % 12;
    for (std::size_t k = 0; k < n; ++k) text += "uUrRlL(5\xd5"[rng() % 9];
    EXPECT_EQ(value_has_url(text), lower_find(text, "url(").has_value()) << text;
  }
}

// trim_unicode tells ASCII bytes apart without decoding them; trimming by
// decoding every scalar must give the same.
std::string_view trim_by_decoding(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t j = begin;
    if (!is_unicode_space(decode_utf8(text, j))) break;
    begin = j;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t k = end - 1;
    while (k > begin && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    std::size_t j = k;
    if (!is_unicode_space(decode_utf8(text, j)) || j != end) break;
    end = k;
  }
  return text.substr(begin, end - begin);
}

TEST(TrimUnicode, AgreesWithDecodingEveryScalar) {
  std::mt19937 rng(1612);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_css(rng);
    const std::string_view got = trim_unicode(text);
    const std::string_view want = trim_by_decoding(text);
    EXPECT_EQ(got.data() - text.data(), want.data() - text.data()) << text;
    EXPECT_EQ(got.size(), want.size()) << text;
  }
}

// cleanupAttrs copies a value between the runs of white space it rewrites;
// splitting the value into words by decoding every scalar and joining them
// with single spaces must give the same, for values long and short.
TEST(CleanupAttrs, AgreesWithSplittingIntoWords) {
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
TEST(SortAttrs, AgreesWithStableSort) {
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

// A style text taken as canonical is skipped or read in order by the plugins;
// it must be what parsing and writing it gives. Random texts and texts
// written by style_text (most of them canonical) are both tried.
TEST(CanonicalStyle, AgreesWithParsingAndWriting) {
  std::mt19937 rng(2026);
  static constexpr std::string_view kPieces[] = {
      "fill",  "font",     "font-size",  "marker", "marker-end", "line-height", "a",   "b",     ":",
      ":",     ";",        ";",          " ",      "\xc2\xa0",   "#fff",        "red", "'x;y'", "\"",
      "/*c*/", "url(a;b)", "!important", "\\",     "(",          ")",           "-"};
  int canonical = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Some long enough to fill several words of marks, or more than they hold.
    const std::size_t n = round % 10 < 2 ? rng() % 600 : rng() % 16;
    for (std::size_t k = 0; k < n; ++k) text += kPieces[rng() % std::size(kPieces)];
    if (round % 2 == 1) text = style_text(parse_style(text));
    if (is_canonical_style(text)) {
      ++canonical;
      EXPECT_EQ(style_text(parse_style(text)), text);
    }
    std::vector<std::pair<std::string, std::string>> read, want;
    for (const auto& [name, value] : StyleEntries(text)) read.emplace_back(name, value);
    for (const auto& [name, value] : parse_style(text)) want.emplace_back(name, value);
    EXPECT_EQ(read, want) << text;
    // A merge writes exactly when the text is not canonical yet.
    std::string merged;
    EXPECT_EQ(merge_style_into(text, merged), !is_canonical_style(text)) << text;
  }
  EXPECT_GT(canonical, 5000);
}

// merged_style_text writes the declarations sorted without the map when no
// name comes twice and no shorthand follows a property it sets; it must
// write what the map does.
TEST(MergedStyleText, AgreesWithParsingAndWriting) {
  std::mt19937 rng(2727);
  static constexpr std::string_view kNames[] = {"fill",   "stroke",    "stroke-width", "opacity", "a",
                                                "B",      "fill-rule", "color",        "display", "font",
                                                "marker", "font-size", "marker-end",   ""};
  static constexpr std::string_view kValues[] = {"#fff",      "red", " 1 ", "none !important", "url(#a;b)", "'x;y'",
                                                 "\xc2\xa0x", "",    "2px", "/*c*/3"};
  static constexpr std::string_view kSeparators[] = {";", ";", "; ", " ;", ";;", ";\t"};
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const std::size_t n = rng() % 10;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) text += kSeparators[rng() % std::size(kSeparators)];
      // Mostly names said once and no shorthand, so that the quick way is taken.
      const std::size_t name = rng() % 4 == 0 ? rng() % std::size(kNames) : (k * 7 + round) % 13;
      text += kNames[name];
      text += rng() % 20 == 0 ? " " : "";
      text += rng() % 30 == 0 ? "" : ":";
      text += kValues[rng() % std::size(kValues)];
    }
    EXPECT_EQ(merged_style_text(text), style_text(parse_style(text))) << text;
  }
}

}  // namespace
