// Style sheet inlining: the rules of the document's style elements are
// copied into the style attributes of the elements their simple selectors
// match, resolved as the cascade resolves them (specificity, order,
// !important, the element's own declarations). Properties that rules staying
// in the sheet (other selectors, at-rule blocks) also declare are not copied,
// since an inline copy would outrank those rules.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/unicode.h"
#include "svg/xml/element.h"
#include "svg/optimizer/plugins.h"
#include "svg/thread_state.h"

namespace lirk::svg {

namespace {

// The most a document may gain from inlining, counted as one unit per rule
// applied to an element plus the bytes of the rule's declarations. Beyond it
// the document is left as it was (style elements included), so that a small
// sheet of universal rules over many elements cannot take unbounded time or
// memory.
constexpr std::size_t kMaxInlineWork = std::size_t(1) << 24;

// Hashing that looks texts up by view, so that a lookup copies no key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One declaration of a rule body, its !important marker taken off.
struct Declaration {
  std::string name;
  std::string value;
  bool important = false;
};

// A selector this plugin applies, the body it came with (the pieces of one
// selector list share their body) and its specificity: ids count 100,
// classes 10, a tag 1.
struct Rule {
  std::string selector;
  std::size_t body = 0;
  unsigned specificity = 0;
};

struct Sheet {
  std::vector<std::vector<Declaration>> bodies;
  std::vector<std::size_t> body_cost;  // 1 + the bytes of the declarations
  std::vector<Rule> rules;             // in reading order
  // The properties that rules staying in the sheet declare (complex
  // selectors, at-rule blocks). An inline copy of such a property would
  // outrank those rules.
  SheetProperties left;
};

// The most declarations (the matched rules' and the element's own) whose
// cascade is worked out in a FlatStyle; more take a MapStyle, whose
// lookups stay logarithmic.
constexpr std::size_t kMostFlat = 48;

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
// it serves only up to kMostFlat declarations.
class FlatStyle {
 public:
  void put(std::string_view name, std::string_view value) {
    if (const auto parts = shorthand_parts(name); !parts.empty()) {
      std::erase_if(entries_, [&](const Entry& d) { return std::find(parts.begin(), parts.end(), d.name) != parts.end(); });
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
template <class Style, class IsLeft>
bool cascade(const Sheet& sheet, const std::vector<std::size_t>& matched, const IsLeft& is_left,
             const StyleEntries& own, Style& normal, Style& important) {
  for (std::size_t i : matched) {
    for (const Declaration& d : sheet.bodies[sheet.rules[i].body]) {
      if (!is_left(d.name)) (d.important ? important : normal).put(d.name, d.value);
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

bool is_ident_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c >= 0x80;
}

bool ident_bytes_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_ident_byte(static_cast<unsigned char>(c)); });
}

// A name as a selector can write it without escapes: name bytes only, and no
// digit at the start (nor after a leading "-").
bool is_css_ident(std::string_view s) {
  if (s.empty() || !ident_bytes_only(s)) return false;
  const std::size_t lead = s[0] == '-' ? 1 : 0;
  return lead < s.size() && !(s[lead] >= '0' && s[lead] <= '9');
}

// How a style sheet reads one selector of a list.
enum class SelectorKind {
  simple,   // one this plugin applies: *, #id, .class, tag, tag.class, tag#id
  other,    // any other selector; it stays in the sheet
  invalid,  // one no style sheet accepts; its whole rule applies nowhere
};

SelectorKind classify(std::string_view s, unsigned& specificity) {
  if (s.empty() || s.front() == '@') return SelectorKind::invalid;
  if (s == "*") {
    specificity = 0;
    return SelectorKind::simple;
  }
  const std::size_t at = s.find_first_of(".#");
  const std::string_view tag = s.substr(0, at);
  const std::string_view rest = at == std::string_view::npos ? std::string_view() : s.substr(at + 1);
  const bool tag_ok = tag.empty() || is_css_ident(tag);
  const bool rest_ok = at == std::string_view::npos || is_css_ident(rest);
  if (tag_ok && rest_ok) {
    specificity = (tag.empty() ? 0 : 1) + (at == std::string_view::npos ? 0 : s[at] == '.' ? 10 : 100);
    return SelectorKind::simple;
  }
  // Name bytes that only fail as a name (a digit first) make no selector.
  const bool name_shaped = ident_bytes_only(tag) && (at == std::string_view::npos || !rest.empty()) &&
                           ident_bytes_only(rest);
  return name_shaped ? SelectorKind::invalid : SelectorKind::other;
}

// Appends the rules of one style element's text. Returns whether the sheet
// holds nothing beyond those rules, so that inlining them all replaces it.
bool read_rules(std::string_view style_text_in, Sheet& sheet) {
  const std::string text = css_without_comments(style_text_in);
  const std::string_view t(text);
  bool replaced = true;
  std::size_t pos = 0;
  while (const std::optional<std::size_t> stop = css_find(t, pos, "{};")) {
    const std::string_view prelude = trim_unicode(t.substr(pos, *stop - pos));
    if (t[*stop] != '{') {
      // A statement such as @import: what it brings in is not known here.
      if (!prelude.empty() && prelude.front() == '@' && !prelude.starts_with("@charset")) replaced = false;
      pos = *stop + 1;
      continue;
    }
    const std::optional<std::size_t> close = css_block_end(t, *stop);
    const std::string_view body = t.substr(*stop + 1, close ? *close - *stop - 1 : std::string_view::npos);
    if (!prelude.empty() && prelude.front() == '@') {
      // An at-rule block is skipped whole, nested blocks included.
      replaced = false;
      if (!at_rule_styles_no_element(prelude)) sheet.left.add_block(body);
    } else if (!close || css_find(body, 0, "{")) {
      // A nested or unclosed rule applies in ways this plugin does not follow.
      replaced = false;
      sheet.left.add_block(body);
    } else if (StyleMap decls = parse_style(body); !decls.empty()) {
      // Every piece of the selector list must be valid, or none applies.
      std::vector<std::pair<std::string_view, unsigned>> simple;
      std::vector<std::string_view> other;
      bool valid = true;
      std::size_t from = 0;
      while (valid) {
        const std::size_t comma = css_find(prelude, from, ",").value_or(prelude.size());
        const std::string_view piece = trim_unicode(prelude.substr(from, comma - from));
        unsigned specificity = 0;
        switch (classify(piece, specificity)) {
          case SelectorKind::simple: simple.emplace_back(piece, specificity); break;
          case SelectorKind::other: other.push_back(piece); break;
          case SelectorKind::invalid: valid = false; break;
        }
        if (comma == prelude.size()) break;
        from = comma + 1;
      }
      if (valid) {
        if (!other.empty()) {
          replaced = false;
          for (const auto& [name, value] : decls) sheet.left.add(name);
        }
        if (!simple.empty()) {
          const std::size_t index = sheet.bodies.size();
          std::size_t cost = 1;
          std::vector<Declaration> body_decls;
          body_decls.reserve(decls.size());
          for (auto& [name, value] : decls) {
            cost += name.size() + value.size() + 2;
            const std::optional<std::string_view> plain = without_important(value);
            body_decls.push_back({name, std::string(plain.value_or(value)), plain.has_value()});
          }
          sheet.bodies.push_back(std::move(body_decls));
          sheet.body_cost.push_back(cost);
          for (const auto& [piece, specificity] : simple) sheet.rules.push_back({std::string(piece), index, specificity});
        }
      }
    }
    if (!close) break;
    pos = *close + 1;
  }
  return replaced;
}

// The distinct words of a class attribute, split at Unicode white space, into `out`.
void class_names(std::string_view text, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    // ASCII, as class names mostly are, is told without decoding.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool space = c < 0x80 ? (++i, c == ' ' || (c >= 0x09 && c <= 0x0D)) : is_unicode_space(decode_utf8(text, i));
    if (space) {
      if (at > start) out.push_back(text.substr(start, at - start));
      start = i;
    }
  }
  if (text.size() > start) out.push_back(text.substr(start));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The rules that ask for one thing (a tag, an id, a class, ...), in reading
// order, with the work of applying all of them.
struct Bucket {
  std::vector<std::size_t> rules;
  std::size_t cost = 0;
};

// Rule positions by what a simple selector asks for, so that an element is
// tested only against the rules that can match it. Each rule is in at most
// one bucket, and an element reaches each bucket at most once.
class RuleIndex {
 public:
  explicit RuleIndex(const Sheet& sheet) {
    for (std::size_t i = 0; i < sheet.rules.size(); ++i) {
      const std::string_view s = sheet.rules[i].selector;
      Bucket* b;
      if (s == "*") {
        b = &universal_;
      } else if (s.front() == '#') {
        b = &by_id_[std::string(s.substr(1))];
      } else if (s.front() == '.') {
        b = &by_class_[std::string(s.substr(1))];
      } else if (const std::size_t dot = s.find('.'); dot != std::string_view::npos) {
        b = &by_tag_class_[pair_key(s.substr(0, dot), s.substr(dot + 1))];
      } else if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
        b = &by_tag_id_[pair_key(s.substr(0, hash), s.substr(hash + 1))];
      } else {
        b = &by_tag_[std::string(s)];
      }
      b->rules.push_back(i);
      b->cost += sheet.body_cost[sheet.rules[i].body];
    }
  }

  // The buckets whose rules match the element.
  void buckets(const XmlElement& e, std::vector<const Bucket*>& out) const {
    out.clear();
    if (!universal_.rules.empty()) out.push_back(&universal_);
    const std::string_view tag = local_name(e.name);
    add(by_tag_, tag, out);
    if (by_id_.empty() && by_tag_id_.empty() && by_class_.empty() && by_tag_class_.empty()) return;
    if (by_id_.empty() && by_tag_id_.empty()) {
      // No rule asks for an id.
    } else if (const std::optional<std::string_view> id = attr_value(e, "id")) {
      add(by_id_, *id, out);
      if (!by_tag_id_.empty()) add(by_tag_id_, pair_key(tag, *id), out);
    }
    if (!by_class_.empty() || !by_tag_class_.empty()) {
      class_names(attr_value(e, "class").value_or(""), classes_);
      for (std::string_view c : classes_) {
        add(by_class_, c, out);
        if (!by_tag_class_.empty()) add(by_tag_class_, pair_key(tag, c), out);
      }
    }
  }

 private:
  using Map = std::unordered_map<std::string, Bucket, TextHash, std::equal_to<>>;

  // Names in a document hold no NUL character, so it joins the two parts.
  static std::string pair_key(std::string_view a, std::string_view b) {
    std::string k(a);
    k += '\0';
    k += b;
    return k;
  }
  static void add(const Map& map, std::string_view key, std::vector<const Bucket*>& out) {
    if (map.empty()) return;
    if (auto it = map.find(key); it != map.end()) out.push_back(&it->second);
  }

  Bucket universal_;
  Map by_id_, by_class_, by_tag_, by_tag_class_, by_tag_id_;
  mutable std::vector<std::string_view> classes_;  // the words of the class asked about last
};

bool is_style_element(const XmlElement& e) { return has_plain_local_name(e.name, "style"); }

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

// The most bytes of style text whose sheet is kept for later documents, and
// how many such sheets are kept.
constexpr std::size_t kMostCachedSheet = 8192;
constexpr std::size_t kCachedSheets = 4;

// A sheet as read from the style texts `key` (see inline_style_elements),
// with its index and, for each of those style elements, whether it stays.
struct ReadSheet {
  std::string key;
  std::vector<std::pair<SheetUse, std::size_t>> parts;
  Sheet sheet;
  std::vector<bool> kept;
  std::optional<RuleIndex> index;
};

// Icon sets give many documents the same few small sheets: the last ones
// read are kept (for this thread, kCachedSheets of up to kMostCachedSheet
// bytes of text each), the oldest making room.
struct RecentSheets {
  std::array<ReadSheet, kCachedSheets> sheets;
  std::size_t oldest = 0;
};

RecentSheets& recent_sheets() {
  thread_local RecentSheets recent;
  return recent;
}

bool inline_style_elements(XmlElement& root, bool remove_style_elements) {
  std::size_t style_elements = 0;
  walk_mut(root, [&](XmlElement& e) { style_elements += is_style_element(e); });
  if (style_elements == 0) return false;

  // Beyond the budget the document is left as it was.
  std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
  // The style elements that hold CSS, and what the sheet is made from: their
  // texts one after another, with the use and size of each.
  std::vector<XmlElement*> sheet_elements;
  std::string key;
  std::vector<std::pair<SheetUse, std::size_t>> parts;
  bool read_all = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!read_all || !is_style_element(e)) return;
    const SheetUse use = sheet_use(e);
    if (use == SheetUse::not_css) return;
    if (const std::optional<std::string> text = element_text_within(e, budget)) {
      sheet_elements.push_back(&e);
      parts.emplace_back(use, text->size());
      key += *text;
    } else {
      read_all = false;
    }
  });
  if (!read_all) return false;

  auto& [recent, oldest] = recent_sheets();
  ReadSheet fresh;
  ReadSheet* found = &fresh;
  if (key.size() <= kMostCachedSheet) {
    auto same = [&](const ReadSheet& r) { return r.index && r.key == key && r.parts == parts; };
    const auto it = std::find_if(recent.begin(), recent.end(), same);
    if (it != recent.end()) {
      found = &*it;
    } else {
      found = &recent[oldest];
      oldest = (oldest + 1) % kCachedSheets;
    }
  }
  ReadSheet& read = *found;
  if (!read.index || read.key != key || read.parts != parts) {
    read.index.reset();
    read.sheet = Sheet();
    read.kept.clear();
    std::size_t at = 0;
    for (const auto& [use, size] : parts) {
      const std::string_view text = std::string_view(key).substr(at, size);
      at += size;
      if (use == SheetUse::keep_aside) {
        read.sheet.left.add_block(css_without_comments(text));
        read.kept.push_back(true);
      } else {
        read.kept.push_back(!read_rules(text, read.sheet));
      }
    }
    read.index.emplace(read.sheet);
    read.key = std::move(key);
    read.parts = std::move(parts);
  }
  const Sheet& sheet = read.sheet;
  // Style elements that hold more than the rules inlined; they stay. The tree
  // changes no child list until the removal, which tests each element where
  // it stood when this set was made.
  std::unordered_set<const XmlElement*> kept;
  for (std::size_t i = 0; i < sheet_elements.size(); ++i) {
    if (read.kept[i]) kept.insert(sheet_elements[i]);
  }

  auto is_left = [&](std::string_view name) { return sheet.left.declares(name); };

  bool changed = false;
  if (!sheet.rules.empty()) {
    const RuleIndex& index = *read.index;
    std::vector<const Bucket*> found;
    // The work is known before any is done. The buckets each element reaches
    // are kept, in walk order, for the pass that applies them (the walks see
    // the same elements in the same order: only style attributes change).
    struct Reached {
      XmlElement* e;
      std::size_t begin, end;  // into all_found
    };
    std::vector<Reached> reached;
    std::vector<const Bucket*> all_found;
    std::size_t work = 0;
    walk_mut(root, [&](XmlElement& e) {
      if (work > kMaxInlineWork || is_style_element(e)) return;
      index.buckets(e, found);
      if (found.empty()) return;
      reached.push_back({&e, all_found.size(), all_found.size() + found.size()});
      all_found.insert(all_found.end(), found.begin(), found.end());
      for (const Bucket* b : found) work += b->cost;
    });
    if (work > kMaxInlineWork) return false;

    std::vector<std::size_t> matched;
    StyleEntries own;
    FlatStyle flat_normal, flat_important;
    for (const Reached& r : reached) {
      XmlElement& e = *r.e;
      matched.clear();
      for (std::size_t k = r.begin; k < r.end; ++k) {
        const Bucket* b = all_found[k];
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
      if (count <= kMostFlat) {
        flat_normal.clear();
        flat_important.clear();
        if (!cascade(sheet, matched, is_left, own, flat_normal, flat_important)) continue;
        e.set_attr("style", flat_normal.text());
      } else {
        MapStyle normal, important;
        if (!cascade(sheet, matched, is_left, own, normal, important)) continue;
        e.set_attr("style", normal.text());
      }
      changed = true;
    }
  }

  if (remove_style_elements) {
    changed |= remove_children_by(root, [&](const XmlElement& e) { return is_style_element(e) && !kept.contains(&e); });
  }
  return changed;
}

}  // namespace

void prepare_styles_thread_state() { recent_sheets(); }

namespace handlers {

bool inline_styles(XmlElement& root, const PluginArgs& args) {
  bool remove = false;
  if (args.params.is_object()) {
    if (const json::JsonValue* v = args.params.find("removeStyleElement"); v && v->is_bool()) remove = v->as_bool();
  }
  return inline_style_elements(root, remove);
}

}  // namespace handlers
}  // namespace lirk::svg
