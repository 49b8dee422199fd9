// Questions about style sheet texts: declarations of a property, selectors
// that may name a type, select by place or test an attribute, and the
// properties that the rules of a sheet declare.
#include "svg/css/sheets.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/unicode.h"
#include "svg/css/declarations.h"
#include "svg/css/scanner.h"
#include "svg/xml/element.h"

namespace lirk::svg {

std::optional<std::string> style_sheets_text(XmlElement& root) {
  std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
  std::string out;
  bool read_all = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!read_all || !e.is(ElementKind::kStyle)) return;
    if (std::optional<std::string> text = element_text_within(e, budget)) {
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
  for (std::optional<std::size_t> at = lower_find(sheet, name); at; at = lower_find(sheet, name, *at + 1)) {
    if (!whole_word(sheet, *at, name.size())) continue;
    std::size_t i = *at + name.size();
    while (i < sheet.size() && is_css_space(sheet[i])) ++i;
    if (i == sheet.size() || sheet[i] != ':') continue;
    ++i;
    const std::size_t end = sheet.find_first_of(";}", i);
    if (test(sheet.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i))) return true;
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

// The text without the comments and white space at its ends (a comment
// stands before most rules that have one).
std::string_view trim_comments(std::string_view s) {
  while (true) {
    s = trim_unicode(s);
    if (s.starts_with("/*")) {
      const std::size_t close = s.find("*/", 2);
      if (close == std::string_view::npos) return s;
      s.remove_prefix(close + 2);
    } else if (s.size() >= 4 && s.ends_with("*/")) {
      const std::size_t open = s.rfind("/*", s.size() - 3);
      if (open == std::string_view::npos) return s;
      s.remove_suffix(s.size() - open);
    } else {
      return s;
    }
  }
}

// Calls `test(selector)` for each selector of every rule of a style sheet
// text, trimmed of white space and comments: the text before each "{" (as
// css_find finds it, from the last "{", "}" or ";") cut at its commas, except
// where that text begins an at-rule. Nested rules and the rules of @media
// blocks are read alike. Stops at the first selector that passes and tells
// whether one did.
template <class F>
bool any_selector(std::string_view sheet, F&& test) {
  std::size_t from = 0;
  while (const std::optional<std::size_t> stop = css_find(sheet, from, "{};")) {
    const std::string_view prelude = trim_comments(sheet.substr(from, *stop - from));
    from = *stop + 1;
    if (sheet[*stop] != '{' || prelude.empty() || prelude.front() == '@') continue;
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = css_find(prelude, at, ",").value_or(prelude.size());
      if (test(trim_comments(prelude.substr(at, comma - at)))) return true;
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
    for (const std::string_view pseudo : kPlacePseudoClasses) {
      if (lower_find(selector, pseudo)) return true;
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

bool sheets_select_by_place(XmlElement& root, SelectorPlace place) {
  const std::optional<std::string> sheets = style_sheets_text(root);
  return !sheets || sheet_may_select_by_place(*sheets, place);
}

AttributeTest sheet_attribute_test(std::string_view sheet, std::string_view name) {
  AttributeTest found = AttributeTest::none;
  // "(" stops too, so that a selector inside :not(...) or :is(...) is seen.
  css_scan(sheet, 0, "[(", [&](std::size_t at) {
    if (sheet[at] != '[') return true;
    std::size_t i = at + 1;
    auto skip_space = [&] {
      while (i < sheet.size() && is_css_space(sheet[i])) ++i;
    };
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

bool at_rule_styles_no_element(std::string_view at_rule) {
  std::size_t end = 1;
  while (end < at_rule.size() && is_css_name_byte(at_rule[end])) ++end;
  const std::string name = ascii_lowered(at_rule.substr(1, end - 1));
  if (name.ends_with("keyframes")) return true;  // with or without a vendor prefix
  return name == "font-face" || name == "page" || name == "counter-style" || name == "property" ||
         name == "font-feature-values" || name == "font-palette-values" || name == "color-profile";
}

SheetProperties::SheetProperties(std::optional<std::string_view> sheet) {
  // What an escape or an imported sheet declares is not read here.
  if (!sheet || sheet->find('\\') != std::string_view::npos) {
    every_ = true;
    return;
  }
  const std::string text = css_without_comments(*sheet);
  const std::string_view t(text);
  std::size_t pos = 0;
  while (const std::optional<std::size_t> stop = css_find(t, pos, "{};")) {
    const std::string_view prelude = trim_unicode(t.substr(pos, *stop - pos));
    if (t[*stop] != '{') {
      if (starts_folded(prelude, "@import")) every_ = true;
      pos = *stop + 1;
      continue;
    }
    const std::optional<std::size_t> close = css_block_end(t, *stop);
    const std::string_view body = t.substr(*stop + 1, close ? *close - *stop - 1 : std::string_view::npos);
    if (!prelude.starts_with('@') || !at_rule_styles_no_element(prelude)) add_block(body);
    if (!close) break;
    pos = *close + 1;
  }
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
