// The style plugins: style sheets inlined (inlineStyles), style attributes
// rewritten in one normal form (mergeStyles, minifyStyles) and style
// declarations turned into attributes (convertStyleToAttrs).
//
// Inlining copies the rules of the document's style elements into the style
// attributes of the elements their simple selectors match, resolved as the
// cascade resolves them (specificity, order, !important, the element's own
// declarations). Properties that rules staying in the sheet (other
// selectors, at-rule blocks) also declare are not copied, since an inline
// copy would outrank those rules.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "base/unicode.h"
#include "svg/css/canonical.h"
#include "svg/css/declarations.h"
#include "svg/css/rules.h"
#include "svg/css/sheets.h"
#include "svg/facts/css_lexer.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// The style an element is given, as a map: put() is override_declaration.
class MapStyle {
 public:
  void put(std::string_view name, std::string_view value) { override_declaration(map_, name, value); }
  bool empty() const { return map_.empty(); }
  // Calls f(name, value) for each declaration in name order.
  template <class F>
  void each(F&& f) {
    for (const auto& [name, value] : map_) f(name, value);
  }
  std::string text() const { return style_text(map_); }

 private:
  StyleMap map_;
};

// The same as a MapStyle, for a few declarations: the names and values are
// views (into the sheet and the element's own style, which outlive it), held
// unsorted and put in name order when read. Each put() scans them all, so
// it serves only up to limits::kMostFlat declarations. Measured with
// callgrind inside optimize_svg, one pass of the default preset: 0.2% fewer
// instructions than the map alone over Adwaita with a quarter of Breeze
// (no gain over half of Tango).
class FlatStyle {
 public:
  void put(std::string_view name, std::string_view value) {
    if (const auto parts = shorthand_parts(name); !parts.empty()) {
      std::erase_if(entries_,
                    [&](const Entry& d) { return std::find(parts.begin(), parts.end(), d.name) != parts.end(); });
    }
    for (Entry& d : entries_) {
      if (d.name == name) {
        d.value = value;
        return;
      }
    }
    entries_.push_back({name, value});
  }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  template <class F>
  void each(F&& f) {
    sort();
    for (const Entry& d : entries_) f(d.name, d.value);
  }
  // style_text of the same declarations.
  std::string text() {
    sort();
    put_open_value_last(entries_.begin(), entries_.end(), [](const Entry& d) { return d.value; });
    std::size_t size = entries_.size();
    for (const Entry& d : entries_) size += d.name.size() + d.value.size();
    std::string out;
    out.reserve(size);
    for (const Entry& d : entries_) {
      if (!out.empty()) out += ';';
      out += d.name;
      out += ':';
      out += d.value;
    }
    return out;
  }

 private:
  struct Entry {
    std::string_view name, value;
  };
  // Names are unique, so any sort gives the map's order.
  void sort() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  }
  std::vector<Entry> entries_;
};

// Works out the style of an element that the rules `matched` (in cascade
// order) reach into `normal`; false when they give it no declaration. The
// element's own declarations (`own`) outrank the sheet's, unless only the
// sheet's are marked !important. In name order a shorthand comes before its
// parts, so overlaying in that order keeps both.
template <class Style>
bool cascade(const RuleSheet& sheet, const std::vector<std::size_t>& matched, const StyleEntries& own, Style& normal,
             Style& important) {
  for (std::size_t i : matched) {
    for (const RuleDeclaration& d : sheet.bodies[sheet.rules[i].body]) {
      if (!sheet.left.declares(d.name)) (d.important ? important : normal).put(d.name, d.value);
    }
  }
  if (normal.empty() && important.empty()) return false;
  for (const auto& [name, value] : own) {
    if (!without_important(value)) normal.put(name, value);
  }
  important.each([&](std::string_view name, std::string_view value) { normal.put(name, value); });
  for (const auto& [name, value] : own) {
    if (without_important(value)) normal.put(name, value);
  }
  return true;
}

bool is_style_element(const XmlElement& e) { return e.is(ElementKind::kStyle); }

// Whether a style element holds a sheet for every medium: one for some media
// only, or in another language, is not inlined.
enum class SheetUse { inline_all, keep_aside, not_css };

SheetUse sheet_use(const XmlElement& e) {
  if (const std::optional<std::string_view> type = attr_value(e, "type")) {
    const std::string_view t = trim_unicode(*type);
    if (!t.empty() && t != "text/css") return SheetUse::not_css;
  }
  if (const std::optional<std::string_view> media = attr_value(e, "media")) {
    const std::string_view m = trim_unicode(*media);
    if (!m.empty() && m != "all" && m != "screen") return SheetUse::keep_aside;
  }
  return SheetUse::inline_all;
}

// The style elements of a document that hold CSS, in document order, with
// the use and text of each.
struct SheetTexts {
  std::vector<XmlElement*> elements;
  std::vector<std::pair<SheetUse, std::string>> texts;
};

// The texts of the style elements that hold CSS; none when reading them
// would cost more than one pass over the tree and limits::kStyleRereadCost.
std::optional<SheetTexts> read_sheet_texts(XmlElement& root) {
  std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
  SheetTexts out;
  bool read_all = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!read_all || !is_style_element(e)) return;
    const SheetUse use = sheet_use(e);
    if (use == SheetUse::not_css) return;
    if (std::optional<std::string> text = element_text_within(e, budget)) {
      out.elements.push_back(&e);
      out.texts.emplace_back(use, std::move(*text));
    } else {
      read_all = false;
    }
  });
  if (!read_all) return std::nullopt;
  return out;
}

// The rules of the texts, and for each of their style elements whether it
// stays (it holds more than the rules inlined). Every document's sheets are
// read anew: icon sets repeat a few small sheets, but a cache of the last
// ones read would have to outlive the call, and saves only 0.9% of the
// instructions of the default preset over Adwaita and a quarter of Breeze
// (none over half of Tango; callgrind, with and without one).
struct ReadSheet {
  RuleSheet sheet;
  std::vector<bool> kept;
};

ReadSheet read_sheet(const SheetTexts& texts) {
  ReadSheet read;
  std::vector<std::size_t> first_body;  // of each text, into read.sheet.bodies
  for (const auto& [use, text] : texts.texts) {
    first_body.push_back(read.sheet.bodies.size());
    if (use == SheetUse::keep_aside) {
      read.sheet.left.add_block(css_without_comments(text));
      read.kept.push_back(true);
    } else {
      read.kept.push_back(!read_rules(text, read.sheet));
    }
  }
  // A declaration that a rule staying in any sheet also declares is not
  // inlined (cascade), so the sheet it comes from stays too, whichever sheet
  // that rule stands in.
  if (read.sheet.left.empty()) return read;
  first_body.push_back(read.sheet.bodies.size());
  for (std::size_t i = 0; i < read.kept.size(); ++i) {
    for (std::size_t b = first_body[i]; b < first_body[i + 1] && !read.kept[i]; ++b) {
      for (const RuleDeclaration& d : read.sheet.bodies[b]) {
        if (read.sheet.left.declares(d.name)) {
          read.kept[i] = true;
          break;
        }
      }
    }
  }
  return read;
}

// The elements that rules reach, in walk order, each with the buckets of
// the rules that match it (a range of `buckets`).
struct Reach {
  struct Reached {
    XmlElement* e;
    std::size_t begin, end;
  };
  std::vector<Reached> reached;
  std::vector<const RuleBucket*> buckets;
};

// Where the rules reach; none when applying them would cost more than
// limits::kMaxInlineWork. The work is known before any is done; the walks
// that find and apply the rules see the same elements in the same order
// (only style attributes change in between).
std::optional<Reach> reach_of(XmlElement& root, const RuleIndex& index) {
  Reach out;
  std::vector<const RuleBucket*> found;
  std::size_t work = 0;
  walk_mut(root, [&](XmlElement& e) {
    if (work > limits::kMaxInlineWork || is_style_element(e)) return;
    index.buckets(e, found);
    if (found.empty()) return;
    out.reached.push_back({&e, out.buckets.size(), out.buckets.size() + found.size()});
    out.buckets.insert(out.buckets.end(), found.begin(), found.end());
    for (const RuleBucket* b : found) work += b->cost;
  });
  if (work > limits::kMaxInlineWork) return std::nullopt;
  return out;
}

// Gives each element that rules reach the style they and its own make;
// returns whether any element changed.
bool apply_rules(const RuleSheet& sheet, const Reach& reach) {
  bool changed = false;
  std::vector<std::size_t> matched;
  StyleEntries own;
  FlatStyle flat_normal, flat_important;
  for (const Reach::Reached& r : reach.reached) {
    XmlElement& e = *r.e;
    matched.clear();
    for (std::size_t k = r.begin; k < r.end; ++k) {
      const RuleBucket* b = reach.buckets[k];
      matched.insert(matched.end(), b->rules.begin(), b->rules.end());
    }
    // The cascade: by specificity, then by reading order.
    std::sort(matched.begin(), matched.end(), [&](std::size_t a, std::size_t b) {
      const unsigned sa = sheet.rules[a].specificity, sb = sheet.rules[b].specificity;
      return sa != sb ? sa < sb : a < b;
    });
    own.read(attr_value(e, "style"));
    std::size_t count = own.size();
    for (std::size_t i : matched) count += sheet.bodies[sheet.rules[i].body].size();
    if (count <= limits::kMostFlat) {
      flat_normal.clear();
      flat_important.clear();
      if (!cascade(sheet, matched, own, flat_normal, flat_important)) continue;
      e.set_attr("style", flat_normal.text());
    } else {
      MapStyle normal, important;
      if (!cascade(sheet, matched, own, normal, important)) continue;
      e.set_attr("style", normal.text());
    }
    changed = true;
  }
  return changed;
}

bool has_style_element(XmlElement& root) {
  bool any = false;
  walk_mut(root, [&](XmlElement& e) { any = any || is_style_element(e); });
  return any;
}

bool inline_style_elements(XmlElement& root, bool remove_style_elements) {
  if (!has_style_element(root)) return false;
  const std::optional<SheetTexts> texts = read_sheet_texts(root);
  if (!texts) return false;
  const ReadSheet read = read_sheet(*texts);
  bool changed = false;
  if (!read.sheet.rules.empty()) {
    const RuleIndex index(read.sheet);
    const std::optional<Reach> reach = reach_of(root, index);
    if (!reach) return false;
    changed = apply_rules(read.sheet, *reach);
  }
  if (remove_style_elements) {
    // Style elements that hold more than the rules inlined stay. The tree
    // has changed no child list since the texts were read, so each element
    // is tested where it stood then.
    std::unordered_set<const XmlElement*> kept;
    for (std::size_t i = 0; i < texts->elements.size(); ++i) {
      if (read.kept[i]) kept.insert(texts->elements[i]);
    }
    changed |= remove_children_by(root, [&](const XmlElement& e) { return is_style_element(e) && !kept.contains(&e); });
  }
  return changed;
}

// A declaration that an attribute of its own name sets just as well: a
// presentation attribute (kPresentation). Any other property
// (mix-blend-mode, isolation, the font and marker shorthands, a name in
// capitals) means nothing as an attribute, so it stays in the style.
bool can_be_attribute(std::string_view name) { return name_has_trait(name, kPresentation); }

}  // namespace

namespace handlers {

bool inline_styles(XmlElement& root, const PluginArgs& args) {
  bool remove = false;
  if (args.params.is_object()) {
    if (const json::JsonValue* v = args.params.find("removeStyleElement"); v && v->is_bool()) remove = v->as_bool();
  }
  return inline_style_elements(root, remove);
}

bool convert_style_to_attrs(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // A style declaration outranks every rule of a style sheet, an attribute
  // none: what a rule also declares stays in the style. The sheets are read
  // when the first style is met.
  std::optional<SheetProperties> sheets;
  walk_mut(root, [&](XmlElement& e) {
    const std::string* style = e.attr("style");
    if (!style) return;
    StyleMap decls = parse_style(*style);
    if (decls.empty()) return;
    if (!sheets) {
      const std::optional<std::string> text = style_sheets_text(root);
      sheets.emplace(text ? std::optional<std::string_view>(*text) : std::nullopt);
    }
    // Declarations whose names no attribute can carry stay in the style, and
    // so do those marked !important, which no attribute can express. The
    // style outranks an attribute of the same name: that attribute takes the
    // declared value where it stands.
    StyleMap kept;
    std::vector<XmlAttribute> added;
    for (auto& [name, value] : decls) {
      if (!can_be_attribute(name) || without_important(value) || sheets->declares(name)) {
        kept.emplace(name, std::move(value));
      } else if (std::string* existing = e.attr(name)) {
        *existing = std::move(value);
      } else {
        added.push_back({name, std::move(value)});
      }
    }
    attr_remove(e, "style");
    for (XmlAttribute& a : added) e.attributes.push_back(std::move(a));
    if (!kept.empty()) e.attributes.push_back({"style", style_text(kept)});
    changed = true;
  });
  return changed;
}

bool merge_styles(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // The merged text is written into one buffer, which trades places with the
  // style it replaces (so that buffer is written into next).
  std::string merged;
  // The last style merged and what came of it: neighbours often share a
  // style, which then takes the same result without a second reading.
  std::string last_style;
  std::string last_merged;  // empty: the style is removed
  bool last_kept = false;   // the last style was canonical already
  bool have_last = false;
  walk_mut(root, [&](XmlElement& e) {
    std::string* style = e.attr("style");
    if (!style) return;
    if (!have_last || *style != last_style) {
      have_last = true;
      last_style = *style;
      last_kept = !merge_style_into(*style, merged);
      if (!last_kept) last_merged.swap(merged);
    }
    if (last_kept) return;
    // Only an empty map is written as an empty text.
    if (last_merged.empty()) {
      attr_remove(e, "style");
      changed = true;
      return;
    }
    if (last_merged != *style) {
      *style = last_merged;
      changed = true;
    }
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
