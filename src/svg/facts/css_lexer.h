// The CSS lexer: how every reader of CSS text (style sheets, style
// attributes, the references a sheet holds) takes it apart, told once:
// comments, strings, escapes, parentheses and blocks, and what the block of
// each kind of at-rule holds. The cascade and the rules of svg/css, the
// references of svg/facts and the plugins that ask about sheets all read
// CSS through it, so that no two of them read one text two ways.
//
// The pieces of a text, as css_step cuts them:
// - A comment runs from "/*" to the first "*/" after those two bytes, so
//   "/*/" opens one; one left open runs to the end of the text.
// - A string runs from a quote to the next quote of the same kind; a
//   backslash takes the byte after it into the string (an escaped line feed
//   goes on with it), and a line feed that is not escaped ends one left open
//   there, the line feed with it. One left open runs to the end of the text.
// - An escape outside strings is a backslash and the byte after it; the
//   rest of a hexadecimal escape is name bytes (css_escape_size gives its
//   whole size where what it stands for matters).
// - Every other byte is a piece of its own.
// Parentheses nest outside strings and comments, and a block's braces nest
// outside parentheses as well: "{" in url(x{) opens no block. What a text
// leaves open at its end is closed there, as the end of a style sheet closes
// it (css_closing).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/ascii.h"
#include "base/unicode.h"

namespace lirk::svg {

// What a piece of CSS text is (see above).
enum class CssPiece : std::uint8_t {
  plain,         // one byte outside the others
  comment,       // closed
  open_comment,  // runs to the end of the text
  string,        // closed by its quote or by a line feed
  open_string,   // runs to the end of the text
  escape,        // a backslash and the byte after it, or the backslash alone at the end
};

struct CssStep {
  std::size_t end;  // one past the piece
  CssPiece piece;
};

// The piece that begins at `text[at]` (at < text.size()).
inline CssStep css_step(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
    const std::size_t close = text.find("*/", at + 2);
    if (close == std::string_view::npos) return {text.size(), CssPiece::open_comment};
    return {close + 2, CssPiece::comment};
  }
  if (c == '"' || c == '\'') {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    if (i >= text.size()) return {text.size(), CssPiece::open_string};
    return {i + 1, CssPiece::string};
  }
  if (c == '\\') return {std::min(at + 2, text.size()), CssPiece::escape};
  return {at + 1, CssPiece::plain};
}

// Whether a byte may begin a piece of more than one byte: a comment, a
// string or an escape.
constexpr bool css_may_open(char c) { return c == '/' || c == '"' || c == '\'' || c == '\\'; }

// The bytes of the CSS escape that begins at the backslash `text[at]`: a
// backslash with one to six hexadecimal digits and one white space after
// them (a CR LF pair counts as one), or a backslash and the byte after it.
inline std::size_t css_escape_size(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i == text.size()) return 1;
  if (!is_hex_digit(text[i])) return 2;
  while (i < text.size() && i < at + 7 && is_hex_digit(text[i])) ++i;
  if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2 - at;
  if (i < text.size() && is_css_space(text[i])) ++i;
  return i - at;
}

// A CSS text with its escapes read: each stands for the code point of its
// digits (U+FFFD for 0, a surrogate or one past U+10FFFF) or for the byte
// after the backslash; a backslash before a line break stands for nothing.
std::string css_unescaped(std::string_view text);

// The position of the first byte at or after `from` that is one of `stops`
// and stands outside strings, comments, escapes and parentheses (unless "("
// is itself a stop: then parentheses are bytes like any other); none when
// there is no such byte.
std::optional<std::size_t> css_find(std::string_view text, std::size_t from, std::string_view stops);

// Calls `at(i)` for every place css_find would stop at in turn (each search
// going on after the last stop), until `at` returns false or the text or an
// unclosed comment ends.
void css_scan(std::string_view text, std::size_t from, std::string_view stops, bool (*at)(void*, std::size_t),
              void* context);
template <class F>
void css_scan(std::string_view text, std::size_t from, std::string_view stops, F&& at) {
  using Fn = std::remove_reference_t<F>;
  css_scan(
      text, from, stops, [](void* c, std::size_t i) -> bool { return (*static_cast<Fn*>(c))(i); },
      const_cast<void*>(static_cast<const void*>(&at)));
}

// The position of the first byte at or after `i` that is neither CSS white
// space nor in a comment (the text's size when there is none).
std::size_t css_skip_space(std::string_view text, std::size_t i);

namespace css_detail {

// A byte at an end of a text that no trimming takes: printable ASCII.
constexpr bool plain_end(char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; }

// Whether a byte may open a string, a comment, an escape or parentheses
// ('"', "'", "(", "/", "\\"), told by one mask from '"' on.
constexpr bool may_leave_open(char c) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << ('"' - '"')) | (std::uint64_t{1} << ('\'' - '"')) |
                                  (std::uint64_t{1} << ('(' - '"')) | (std::uint64_t{1} << ('/' - '"')) |
                                  (std::uint64_t{1} << ('\\' - '"'));
  const unsigned k = static_cast<unsigned char>(c) - unsigned{'"'};
  return k < 64 && ((kMask >> k) & 1);
}

std::string_view trim_space_ends(std::string_view text);
std::string_view trim_ends(std::string_view text);
bool holds_bad_string(std::string_view text);
bool leaves_open(std::string_view text);

}  // namespace css_detail

// The text without the Unicode white space at its two ends, except one that
// an escape takes (a\  keeps its last space: without it the backslash would
// take what is written after the text). Most texts end in printable ASCII:
// told in line.
inline std::string_view css_trim_space(std::string_view text) {
  if (text.empty() || (css_detail::plain_end(text.front()) && css_detail::plain_end(text.back()))) return text;
  return css_detail::trim_space_ends(text);
}

// The text without the Unicode white space and the closed comments at its
// two ends (as css_trim_space).
inline std::string_view css_trim(std::string_view text) {
  if (text.empty() || (css_detail::plain_end(text.front()) && css_detail::plain_end(text.back()) &&
                       text.front() != '/' && text.back() != '/')) {
    return text;
  }
  return css_detail::trim_ends(text);
}

// Whether the text holds a string that a line feed ends (one that CSS reads
// as a bad string, dropping the declaration that holds it). Only a text
// with a line feed can.
inline bool css_holds_bad_string(std::string_view text) {
  return text.find('\n') != std::string_view::npos && css_detail::holds_bad_string(text);
}

// Whether the text ends inside a string, a comment, an escape or
// parentheses, which the end of a text closes: written before more text, it
// would take that text in. Most texts hold no byte that may open one.
inline bool css_leaves_open(std::string_view text) {
  for (const char c : text) {
    if (css_detail::may_leave_open(c)) return css_detail::leaves_open(text);
  }
  return false;
}

// The text with its closed comments outside strings and parentheses taken
// out. A comment stays where taking it out would join what stands on its two
// sides into one word, number or other piece that it keeps apart (fi/**/ll,
// #/**/a, rgb/**/(): it goes only where a byte beside it is white space, a
// quote, or one of "{};:,!)[]", or "(" before it, or the text's end. A
// comment left open stays as text.
std::string css_without_comments(std::string_view text);

// The position of the "}" that closes the block opened at `open` (braces
// counted outside strings, comments and parentheses), or none.
std::optional<std::size_t> css_block_end(std::string_view text, std::size_t open);

// A rule at the top level of a style sheet, as for_each_top_rule reads it.
struct CssRule {
  std::string_view prelude;  // from the end of the rule before, trimmed of Unicode white space
  std::string_view body;     // of a block, between its braces (to the end of the text when left open)
  bool block = false;        // false for a statement: an at-rule that a ";" or a "}" ends
  bool closed = false;       // a block whose "}" stands in the text
};

// Calls `rule(r)` for each rule at the top level of a style sheet, in text
// order: a block's prelude runs to its "{", and a statement's (an at-rule
// without a block, such as @import) to its ";". A ";" or a "}" that closes no
// block after text that begins no at-rule stands in the prelude of the rule
// after it, as CSS reads it: no selector holds one, so that rule selects
// nothing. A block left open runs to the end of the text, which closes it.
template <class F>
void for_each_top_rule(std::string_view sheet, F&& rule) {
  std::size_t prelude = 0;  // where the prelude of the next rule begins, its leading white space passed
  std::size_t from = 0;     // where the search for its end goes on
  while (const std::optional<std::size_t> stop = css_find(sheet, from, "{};")) {
    // The white space is passed once, however many stops the prelude runs over.
    prelude += static_cast<std::size_t>(trim_unicode(sheet.substr(prelude, *stop - prelude)).data() -
                                        (sheet.data() + prelude));
    from = *stop + 1;
    if (sheet[*stop] != '{') {
      if (prelude < *stop && sheet[prelude] == '@') {
        rule(CssRule{trim_unicode(sheet.substr(prelude, *stop - prelude)), {}, false, false});
        prelude = from;
      }
      continue;
    }
    const std::string_view head = trim_unicode(sheet.substr(prelude, *stop - prelude));
    const std::optional<std::size_t> close = css_block_end(sheet, *stop);
    rule(CssRule{head, sheet.substr(from, close ? *close - from : std::string_view::npos), true, close.has_value()});
    if (!close) return;
    prelude = from = *close + 1;
  }
}

// What closes, written after `text`, all that it leaves open (a comment, a
// string, an escape, parentheses, blocks, and the text of a rule begun after
// the last ";" or "}"), as the end of a sheet closes it: a text written after
// the two is read as a sheet of its own. Empty for a text that leaves nothing
// open.
std::string css_closing(std::string_view text);

// What the block of an at-rule holds, by the at-rule's name (ASCII case
// ignored, vendor prefixes of keyframes included).
enum class AtRuleBlock : std::uint8_t {
  // Rules, read as those of the sheet itself: @media, @supports, @document,
  // @-moz-document, @layer, @container, @scope, @starting-style.
  rules,
  // Declarations that style no element, so that nothing in them competes
  // with an element's own declarations: @font-face, @keyframes, @page,
  // @counter-style, @property, @font-feature-values, @font-palette-values,
  // @color-profile.
  styles_nothing,
  // An at-rule of another name, which CSS drops whole (and the renderer
  // draws nothing of). What it holds is not known: a question that must not
  // miss a declaration reads its block as declaring what it may, and a
  // rewrite of the ids its selectors name leaves its text as written.
  unknown,
};

// The kind of the at-rule whose text (its prelude, from the "@") is given.
AtRuleBlock at_rule_block(std::string_view at_rule);

}  // namespace lirk::svg
