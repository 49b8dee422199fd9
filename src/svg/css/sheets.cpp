// Questions about style sheet texts: declarations of a property, selectors
// that may name a type, select by place or test an attribute, and the
// properties that the rules of a sheet declare.
#include "svg/css/sheets.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/unicode.h"
#include "svg/css/declarations.h"
#include "svg/facts/css_lexer.h"
#include "svg/xml/element.h"

namespace lirk::svg {

std::optional<std::string> style_sheets_text(const XmlElement& root) {
  std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
  std::string out;
  std::size_t last = 0;  // where the text of the last sheet read begins
  bool read_all = true;
  walk(root, [&](const XmlElement& e) {
    if (!read_all || !e.is(ElementKind::kStyle)) return;
    if (std::optional<std::string> text = element_text_within(e, budget)) {
      // What the sheet before leaves open is closed before this one.
      if (!out.empty())
        out.insert(out.size() - 1, css_closing(std::string_view(out).substr(last, out.size() - 1 - last)));
      last = out.size();
      out += *text;
      out += '\n';
    } else {
      read_all = false;
    }
  });
  if (!read_all) return std::nullopt;
  return out;
}

namespace {

// Whether the occurrence of a word at [at, at + size) of `text` stands alone.
bool whole_word(std::string_view text, std::size_t at, std::size_t size) {
  return (at == 0 || !is_css_name_byte(text[at - 1])) &&
         (at + size == text.size() || !is_css_name_byte(text[at + size]));
}

}  // namespace

bool sheet_may_declare(std::string_view sheet, std::string_view name, bool (*test)(std::string_view)) {
  if (sheet.find('\\') != std::string_view::npos || lower_find(sheet, "@import") || lower_find(sheet, "var(")) {
    return true;
  }
  // The name is looked for everywhere, in comments too, and white space and
  // comments may stand before its ":". A "/*" met inside a comment (names
  // are found there as well) searches for the same "*/" as the one met
  // before it: each search for a comment's end is made once.
  std::size_t searched_from = std::string_view::npos, close = std::string_view::npos;
  auto skip_space = [&](std::size_t i) {
    while (i < sheet.size()) {
      if (is_css_space(sheet[i])) {
        ++i;
      } else if (sheet[i] == '/' && i + 1 < sheet.size() && sheet[i + 1] == '*') {
        if (searched_from == std::string_view::npos || i + 2 < searched_from || i + 2 > close) {
          searched_from = i + 2;
          close = sheet.find("*/", searched_from);
        }
        if (close == std::string_view::npos) return sheet.size();
        i = close + 2;
      } else {
        break;
      }
    }
    return i;
  };
  // The value runs to the next ";" or "}". One that begins inside the value
  // tested last ends where that one does: its test would fail as that one's
  // did, so each byte is tested once.
  std::size_t value_from = std::string_view::npos, value_end = std::string_view::npos;
  for (std::optional<std::size_t> at = lower_find(sheet, name); at; at = lower_find(sheet, name, *at + 1)) {
    if (!whole_word(sheet, *at, name.size())) continue;
    std::size_t i = skip_space(*at + name.size());
    if (i == sheet.size() || sheet[i] != ':') continue;
    ++i;
    if (value_from != std::string_view::npos && i > value_from && i <= value_end) continue;
    value_from = i;
    value_end = sheet.find_first_of(";}", i);
    if (test(sheet.substr(i, value_end == std::string_view::npos ? std::string_view::npos : value_end - i))) {
      return true;
    }
  }
  return false;
}

bool sheet_may_name_type(std::string_view sheet, std::string_view tag) {
  for (std::optional<std::size_t> at = lower_find(sheet, tag); at; at = lower_find(sheet, tag, *at + 1)) {
    if (!whole_word(sheet, *at, tag.size())) continue;
    const char before = *at == 0 ? ' ' : sheet[*at - 1];
    if (before == '.' || before == '#' || before == ':') continue;
    return true;
  }
  return false;
}

namespace {

// Calls `test(selector)` for each selector of every rule of a style sheet
// text, trimmed of white space and comments (css_trim): the text before each
// "{" (as css_find finds it, from the last "{", "}" or ";") cut at its
// commas, except where that text begins an at-rule. Nested rules and the
// rules of @media blocks are read alike. Stops at the first selector that
// passes and tells whether one did.
template <class F>
bool any_selector(std::string_view sheet, F&& test) {
  std::size_t from = 0;
  while (const std::optional<std::size_t> stop = css_find(sheet, from, "{};")) {
    const std::string_view prelude = css_trim(sheet.substr(from, *stop - from));
    from = *stop + 1;
    if (sheet[*stop] != '{' || prelude.empty() || prelude.front() == '@') continue;
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = css_find(prelude, at, ",").value_or(prelude.size());
      if (test(css_trim(prelude.substr(at, comma - at)))) return true;
      if (comma == prelude.size()) break;
      at = comma + 1;
    }
  }
  return false;
}

// Whether each_combinator looks inside parentheses too, where :is(), :not()
// and the like hold selectors of their own.
enum class Parentheses : std::uint8_t { skipped, entered };

// Calls `at(i, c)` for each combinator byte of a selector (white space, ">",
// "+", "~") outside strings, comments and attribute brackets, and outside
// parentheses unless they are entered, in order, until `at` returns false; an
// unclosed bracket is passed to `at` as the byte "[".
template <class F>
void each_combinator(std::string_view selector, Parentheses parentheses, F&& at) {
  std::size_t from = 0;
  const std::string_view stops = parentheses == Parentheses::entered ? "[>+~ \t\n\r\f()" : "[>+~ \t\n\r\f";
  while (const std::optional<std::size_t> stop = css_find(selector, from, stops)) {
    if (selector[*stop] == '(' || selector[*stop] == ')') {
      from = *stop + 1;
      continue;
    }
    if (selector[*stop] == '[') {
      const std::optional<std::size_t> close = css_find(selector, *stop + 1, "]");
      if (!close) {
        at(*stop, '[');
        return;
      }
      from = *close + 1;
      continue;
    }
    if (!at(*stop, selector[*stop])) return;
    from = *stop + 1;
  }
}

constexpr std::string_view kPlacePseudoClasses[] = {":first-child", ":last-child", ":only-child", "-of-type",
                                                    ":nth-",        ":empty",      ":has("};

}  // namespace

bool sheet_may_select_by_place(std::string_view sheet, SelectorPlace place) {
  const bool by_ancestors = place == SelectorPlace::siblings_and_ancestors;
  return any_selector(sheet, [&](std::string_view selector) {
    auto names_one = [](std::string_view text) {
      return std::any_of(std::begin(kPlacePseudoClasses), std::end(kPlacePseudoClasses),
                         [&](std::string_view pseudo) { return lower_find(text, pseudo).has_value(); });
    };
    // A pseudo-class may be spelt with escapes (:first-ch\69ld).
    if (names_one(selector) || (selector.find('\\') != std::string_view::npos && names_one(css_unescaped(selector)))) {
      return true;
    }
    bool found = false;
    each_combinator(selector, Parentheses::entered, [&](std::size_t, char c) {
      found = c == '+' || c == '~' || c == '[' || by_ancestors;
      return !found;
    });
    return found;
  });
}

bool sheet_may_select_bare(std::string_view sheet, std::string_view tag) {
  return any_selector(sheet, [&](std::string_view selector) {
    std::size_t start = 0;
    bool unclosed = false;
    each_combinator(selector, Parentheses::skipped, [&](std::size_t i, char c) {
      unclosed = c == '[';
      start = i + 1;
      return true;
    });
    if (unclosed) return true;
    const std::string_view last = selector.substr(std::min(start, selector.size()));
    // The type: the leading run of name bytes, "*" and "|", after its last "|".
    std::size_t end = 0;
    while (end < last.size() && (is_css_name_byte(last[end]) || last[end] == '*' || last[end] == '|')) ++end;
    std::string_view type = last.substr(0, end);
    if (const std::size_t bar = type.rfind('|'); bar != std::string_view::npos) type.remove_prefix(bar + 1);
    if (!type.empty() && type != "*" && !folds_to(type, tag)) return false;
    return !css_find(last, end, ".#[");
  });
}

bool sheets_select_by_place(const XmlElement& root, SelectorPlace place) {
  const std::optional<std::string> sheets = style_sheets_text(root);
  return !sheets || sheet_may_select_by_place(*sheets, place);
}

AttributeTest sheet_attribute_test(std::string_view sheet, std::string_view name) {
  AttributeTest found = AttributeTest::none;
  // "(" stops too, so that a selector inside :not(...) or :is(...) is seen.
  css_scan(sheet, 0, "[(", [&](std::size_t at) {
    if (sheet[at] != '[') return true;
    std::size_t i = at + 1;
    auto skip_space = [&] { i = css_skip_space(sheet, i); };
    auto word = [&] {
      const std::size_t from = i;
      if (i < sheet.size() && sheet[i] == '*') {
        ++i;
      } else {
        while (i < sheet.size() && is_css_name_byte(sheet[i])) ++i;
      }
      return sheet.substr(from, i - from);
    };
    skip_space();
    std::string_view attribute = word();
    // A namespace prefix ("svg|id", "*|id", "|id"), told from the "|="
    // match that may follow a name.
    if (i + 1 < sheet.size() && sheet[i] == '|' && sheet[i + 1] != '=') {
      ++i;
      attribute = word();
    }
    if (i < sheet.size() && sheet[i] == '\\') {
      found = AttributeTest::value;  // an escape may spell the name
      return false;
    }
    if (attribute.size() != name.size() || !folds_to(attribute, name)) return true;
    skip_space();
    const bool presence = i < sheet.size() && sheet[i] == ']';
    found = presence ? std::max(found, AttributeTest::presence) : AttributeTest::value;
    return found != AttributeTest::value;
  });
  return found;
}

SheetProperties::SheetProperties(std::optional<std::string_view> sheet) {
  // What an escape or an imported sheet declares is not read here.
  if (!sheet || sheet->find('\\') != std::string_view::npos) {
    every_ = true;
    return;
  }
  for_each_top_rule(css_without_comments(*sheet), [&](const CssRule& r) {
    if (!r.block) {
      if (starts_folded(r.prelude, "@import")) every_ = true;
    } else if (!r.prelude.starts_with('@') || at_rule_block(r.prelude) != AtRuleBlock::styles_nothing) {
      add_block(r.body);
    }
  });
}

void SheetProperties::add_block(std::string_view block) {
  std::size_t from = 0;
  while (from <= block.size()) {
    const std::size_t stop = css_find(block, from, "{}").value_or(block.size());
    for_each_declaration(block.substr(from, stop - from), [&](std::string_view name, std::string_view) { add(name); });
    from = stop + 1;
  }
}

void SheetProperties::add(std::string_view name) {
  std::string lowered = ascii_lowered(name);
  for (std::string_view part : shorthand_parts(lowered)) names_.emplace(part);
  names_.insert(std::move(lowered));
}

bool SheetProperties::declares(std::string_view name) const {
  if (every_) return true;
  if (names_.empty()) return false;
  const std::string lowered = ascii_lowered(name);
  if (names_.contains(lowered)) return true;
  for (std::string_view part : shorthand_parts(lowered)) {
    if (names_.contains(std::string(part))) return true;
  }
  return false;
}

}  // namespace lirk::svg
