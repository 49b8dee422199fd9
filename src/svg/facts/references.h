// What refers to what in a document, once: the ids that hrefs, url()
// references and style-sheet selectors name, and where they stand. The
// scanners give the places of the references in a text (prefixIds rewrites
// them there);
// IdReferences answers which ids are named, from where, for the plugins that
// must not remove or move what something uses (removeUselessDefs,
// removeEmptyContainers, removeHiddenElems) and for the cascade (which
// elements are drawn where an href uses them).
//
// What counts, and why the questions differ:
// - An href of "#id" (xlink:href is stored as href) draws, or takes as a
//   template, the element it names: a use draws it with the use's inherited
//   properties, so only hrefs make an element "used elsewhere" for the
//   cascade.
// - url(#id) in an attribute value (style attributes included) or in a style
//   sheet paints, clips, masks, marks or filters with the element it names,
//   which keeps the properties of its own place: it is a reference for the
//   removals, not a use elsewhere. It is CSS, so its escapes are read as
//   CSS reads them (url(#\67) names g); cleanupIds and prefixIds, which
//   search or rewrite ids as written, leave every id as it is where an
//   escape names one, as they do for a selector's escape.
// - A style sheet applies to the whole document wherever its element stands,
//   so its references count as made at the root; each style element is a
//   sheet of its own, read whole (its text and CDATA pieces joined) within
//   the reading budget of limits::kStyleRereadCost, past which every id
//   counts as named.
// - A selector's #id styles the element, it draws nothing through it: no
//   removal needs it, and the plugins that keep or rename ids ask about
//   selectors themselves (cleanupIds by its broad search for a "#" before
//   the id in any text, which stands beside it, prefixIds by
//   for_each_selector_id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/unicode.h"
#include "svg/facts/css_lexer.h"
#include "svg/xml/element.h"

namespace lirk::svg {

// Calls `found(begin, end)` for the target of every url() in `text` that
// may name an id: "url(" in any case, white space, an optional quote, and a
// target that begins with "#" or with an escape (which may stand for "#").
// The target ends at the closing quote, or else at ")" or white space; a
// backslash escapes what follows it (css_escape_size).
template <class F>
void for_each_url_target(std::string_view text, F&& found) {
  // Most values (path data, numbers) hold no parenthesis at all.
  std::size_t from = text.find('(');
  if (from == std::string_view::npos) return;
  from = from < 3 ? 0 : from - 3;
  while (const std::optional<std::size_t> at = lower_find(text, "url(", from)) {
    std::size_t i = *at + 4;
    from = i;
    while (i < text.size() && is_css_space(text[i])) ++i;
    char quote = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
    if (i >= text.size() || (text[i] != '#' && text[i] != '\\')) continue;
    const std::size_t begin = i;
    while (i < text.size() && (quote ? text[i] != quote : text[i] != ')' && !is_css_space(text[i]))) {
      i += text[i] == '\\' ? css_escape_size(text, i) : 1;
    }
    found(begin, i);
    from = i;  // each byte read once, however many openings a quoted text holds
  }
}

// Calls `found(begin, end)` for the id of every url(#id) in `text` that is
// written without escapes (for_each_url_target): the id is the target after
// its "#". Those with escapes are found by for_each_url_id and
// url_escapes_id.
template <class F>
void for_each_url_reference(std::string_view text, F&& found) {
  for_each_url_target(text, [&](std::size_t begin, std::size_t end) {
    const std::string_view target = text.substr(begin, end - begin);
    if (target.front() == '#' && target.find('\\') == std::string_view::npos) found(begin + 1, end);
  });
}

// Calls `found(id)` for the id that every url() of `text` names, escapes
// read (url(#\67) and url(\#g) name g); `id` may be a view of a text that
// lives only for the call.
template <class F>
void for_each_url_id(std::string_view text, F&& found) {
  for_each_url_target(text, [&](std::size_t begin, std::size_t end) {
    const std::string_view target = text.substr(begin, end - begin);
    if (target.find('\\') == std::string_view::npos) {
      found(target.substr(1));
      return;
    }
    const std::string read = css_unescaped(target);
    if (read.starts_with('#')) found(std::string_view(read).substr(1));
  });
}

// Whether a url() of `text` names an id with an escape, which neither a
// search for the id as written nor a rewrite of it sees.
bool url_escapes_id(std::string_view text);
// The same of any attribute value of the tree, or of its style sheets'
// text `sheets`.
bool url_escapes_id_in(const XmlElement& root, std::string_view sheets);

// Calls `found(begin, end)` for the text X of every "url(X)" in `text` whose
// X does not begin with "#" (a bare id, as prefixIds rewrites it).
template <class F>
void for_each_bare_url(std::string_view text, F&& found) {
  std::size_t from = 0;
  std::size_t close = 0;  // the first ")" at or after `from`, once looked for
  while (true) {
    const std::size_t at = text.find("url(", from);
    if (at == std::string_view::npos) return;
    const std::size_t begin = at + 4;
    if (close < begin) close = text.find(')', begin);
    if (close == std::string_view::npos) return;
    if (close > begin && text[begin] != '#') found(begin, close);
    from = begin;
  }
}

// Calls `found(begin, end)` for the name after every "#" in the selectors of
// a style sheet, as the CSS lexer reads it (svg/facts/css_lexer.h):
// declarations (where #2a78c1 is a colour), comments and strings are passed
// over. The blocks of the at-rules whose blocks hold rules (@media, @supports
// and the like) hold rules; every other block holds declarations. A name
// that goes on with an escape (#\61, #a\62) ends at the backslash: css[end]
// is then '\\'.
template <class F>
void for_each_selector_id(std::string_view css, F&& found) {
  std::vector<bool> blocks;  // per open block: whether it holds rules
  bool rules = true;
  std::size_t prelude = 0;  // where the text before the next "{" begins
  std::size_t parens = 0;   // parentheses open, where braces and ";" cut nothing
  css_scan(css, 0, "{};#()", [&](std::size_t i) {
    switch (css[i]) {
      case '(': ++parens; break;
      case ')': parens -= parens > 0 ? 1 : 0; break;
      case '#':
        if (rules) {
          std::size_t end = i + 1;
          while (end < css.size() && is_css_name_byte(css[end])) ++end;
          found(i + 1, end);
        }
        break;
      case '{':
        if (parens == 0) {
          const bool holds_rules = rules && [&] {
            const std::string_view head = css_trim(css.substr(prelude, i - prelude));
            return head.starts_with('@') && at_rule_block(head) == AtRuleBlock::rules;
          }();
          blocks.push_back(holds_rules);
          rules = holds_rules;
          prelude = i + 1;
        }
        break;
      case '}':
        if (parens == 0) {
          if (!blocks.empty()) blocks.pop_back();
          rules = blocks.empty() || blocks.back();
          prelude = i + 1;
        }
        break;
      default:  // ';'
        if (parens == 0 && rules) prelude = i + 1;
        break;
    }
    return true;
  });
}

// Whether a selector of the style sheet text `css` names an id with an
// escape, which a search for the id as written does not find.
bool selector_escapes_id(std::string_view css);

// Calls `found(id)` for every href attribute of `e` of the form "#id".
template <class F>
void for_each_href_id(const XmlElement& e, F&& found) {
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == "href" && a.value.starts_with('#')) found(std::string_view(a.value).substr(1));
  }
}

// Calls `found(id)` for every id that an attribute of `e` refers to: by
// url(#id) anywhere (escapes read, for_each_url_id), or by an href of "#id".
template <class F>
void for_each_attribute_reference(const XmlElement& e, F&& found) {
  for (const XmlAttribute& a : e.attributes) {
    const std::string_view v = a.value;
    if (a.name == "href" && v.starts_with('#')) found(v.substr(1));
    for_each_url_id(v, found);
  }
}

// Where the references an IdReferences gathers come from.
enum ReferenceSource : std::uint8_t {
  kFromHref = 1,          // an href of "#id" on any element
  kFromAttributeUrl = 2,  // url(#id) in any attribute value
  kFromSheetUrl = 4,      // url(#id) in the text of a style element
};
// Every reference an element's attributes hold (for_each_attribute_reference).
inline constexpr std::uint8_t kFromAttributes = kFromHref | kFromAttributeUrl;
// Everything that draws, paints, clips or marks with an element.
inline constexpr std::uint8_t kFromAnywhere = kFromAttributes | kFromSheetUrl;

// The ids a document refers to, from the sources asked for, read once over
// the tree as it stands. It keeps its own copies of the ids, so that the
// elements may change or go while it is asked.
class IdReferences {
 public:
  // The places (pre-order indices, the root 0) of the elements that refer
  // to an id, the first and the last.
  struct Places {
    std::size_t first = 0;
    std::size_t last = 0;
  };

  IdReferences(const XmlElement& root, std::uint8_t sources);

  // Whether something refers to `id`: always, when a style text could not be
  // read within the budget.
  bool named(std::string_view id) const;
  // The places that refer to `id`, a style sheet's references made at the
  // root; none when nothing does. All of the document when a style text
  // could not be read.
  std::optional<Places> places(std::string_view id) const;

  // Forgets the references that the attributes of `e` hold, calling
  // `unreferenced(id)` for each id that nothing refers to any more.
  template <class F>
  void forget_held_by(const XmlElement& e, F&& unreferenced) {
    for_each_attribute_reference(e, [&](std::string_view id) {
      if (Entry* entry = find(id); entry && entry->count > 0 && --entry->count == 0) unreferenced(id);
    });
  }

 private:
  struct Entry {
    std::size_t begin, size;  // the id, in pool_
    std::size_t count;        // the references not yet forgotten
    Places places;
  };
  Entry* find(std::string_view id);
  const Entry* find(std::string_view id) const;
  std::string_view text(const Entry& e) const { return std::string_view(pool_).substr(e.begin, e.size); }

  std::string pool_;            // every id once, one after the other
  std::vector<Entry> entries_;  // in byte order of the ids
  bool every_id_ = false;       // a style text was not read: anything may be referred to
};

}  // namespace lirk::svg
