// The CSS lexer: the scan for stops outside strings, comments, escapes and
// parentheses, and what stands on it (trimming, comments taken out, block
// ends, what closes a text), escapes read, and the kinds of at-rule.
#include "svg/facts/css_lexer.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode.h"

namespace lirk::svg {

std::string css_unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t slash = text.find('\\', i);
    out.append(text.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    if (slash == std::string_view::npos) break;
    const std::size_t size = css_escape_size(text, slash);
    i = slash + size;
    if (size == 1 || text[slash + 1] == '\n' || text[slash + 1] == '\r' || text[slash + 1] == '\f') continue;
    if (!is_hex_digit(text[slash + 1])) {
      out += text[slash + 1];
      continue;
    }
    char32_t c = 0;
    for (std::size_t k = slash + 1; k < i && is_hex_digit(text[k]); ++k) {
      c = c * 16 + static_cast<char32_t>(hex_digit_value(text[k]));
    }
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    append_utf8(out, c);
  }
  return out;
}

void css_scan(std::string_view text, std::size_t from, std::string_view stops, bool (*at)(void*, std::size_t),
              void* context) {
  const bool paren_stops = stops.find('(') != std::string_view::npos;
  // The bytes that can end the search or change the state: the stops, those
  // that may open a longer piece, and parentheses. Every other byte is
  // stepped over at once.
  std::uint64_t notable[4] = {0, 0, 0, 0};
  std::uint64_t stop_bits[4] = {0, 0, 0, 0};
  auto mark = [](std::uint64_t* bits, unsigned char c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); };
  for (char c : stops) {
    mark(notable, static_cast<unsigned char>(c));
    mark(stop_bits, static_cast<unsigned char>(c));
  }
  for (char c : std::string_view("\"'/\\()")) mark(notable, static_cast<unsigned char>(c));
#if defined(__SSE2__)
  // Sixteen bytes at a time while none of them is notable. Measured with
  // callgrind inside optimize_svg, one pass of the default preset over Tango
  // and a quarter of Breeze: 1812.5M instructions in place of 1814.9M with
  // the byte loop alone (0.13% fewer); a scan for "{};" through the 2.2 MB of
  // style texts of Tango, a quarter of Breeze and Adwaita takes 2.1 ms in
  // place of 3.0 ms.
  __m128i wanted[16];
  int wanted_count = 0;
  if (stops.size() + 6 <= 16 && text.size() >= from + 16) {
    for (char c : stops) wanted[wanted_count++] = _mm_set1_epi8(c);
    for (char c : std::string_view("\"'/\\()")) wanted[wanted_count++] = _mm_set1_epi8(c);
  }
#endif
  std::size_t depth = 0;
  std::size_t i = from;
  while (i < text.size()) {
#if defined(__SSE2__)
    if (wanted_count > 0) {
      while (i + 16 <= text.size()) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
        for (int k = 1; k < wanted_count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[k]));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
          i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
          break;
        }
        i += 16;
      }
      if (i >= text.size()) break;
    }
#endif
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (!((notable[u >> 6] >> (u & 63)) & 1)) {
      ++i;
      continue;
    }
    if (depth == 0 && ((stop_bits[u >> 6] >> (u & 63)) & 1)) {
      // At a stop nothing is open, so going on is the same as starting anew.
      if (!at(context, i)) return;
      ++i;
      continue;
    }
    if (css_may_open(c)) {
      const CssStep step = css_step(text, i);
      if (step.piece == CssPiece::open_comment) return;
      i = step.end;
      continue;
    }
    if (!paren_stops) {
      if (c == '(') ++depth;
      else if (c == ')' && depth > 0) --depth;
    }
    ++i;
  }
}

std::optional<std::size_t> css_find(std::string_view text, std::size_t from, std::string_view stops) {
  std::optional<std::size_t> found;
  css_scan(text, from, stops, [&](std::size_t i) {
    found = i;
    return false;
  });
  return found;
}

std::size_t css_skip_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (is_css_space(text[i])) {
      ++i;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = css_step(text, i).end;
    } else {
      break;
    }
  }
  return i;
}

namespace {

// trim_unicode's white space among the ASCII bytes.
constexpr bool is_ascii_trimmed(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

namespace css_detail {

std::string_view trim_space_ends(std::string_view text) {
  const std::string_view t = trim_unicode(text);
  const auto begin = static_cast<std::size_t>(t.data() - text.data());
  if (t.empty() || begin + t.size() == text.size()) return t;
  std::size_t backslashes = 0;
  while (backslashes < t.size() && t[t.size() - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 == 0) return t;
  // The white space the last backslash takes: one scalar.
  std::size_t end = begin + t.size();
  decode_utf8(text, end);
  return text.substr(begin, end - begin);
}

std::string_view trim_ends(std::string_view s) {
  for (;;) {
    s = css_trim_space(s);
    if (!s.starts_with("/*")) break;
    const CssStep step = css_step(s, 0);
    if (step.piece != CssPiece::comment) return s;
    s.remove_prefix(step.end);
  }
  if (!s.ends_with("*/")) return s;
  // The end of the last piece that is neither a closed comment nor white
  // space, read from the start: a comment's end is known only from where it
  // begins ("/* a /*/" is one).
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t j = i;
      if (!is_unicode_space(decode_utf8(s, j))) end = j;
      i = j;
    } else if (css_may_open(s[i])) {
      const CssStep step = css_step(s, i);
      if (step.piece != CssPiece::comment) end = step.end;
      i = step.end;
    } else {
      if (!is_ascii_trimmed(c)) end = i + 1;
      ++i;
    }
  }
  return css_trim_space(s.substr(0, end));
}

bool holds_bad_string(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!css_may_open(text[i])) {
      ++i;
      continue;
    }
    const CssStep step = css_step(text, i);
    if (step.piece == CssPiece::string && text[step.end - 1] == '\n') return true;
    i = step.end;
  }
  return false;
}

bool leaves_open(std::string_view text) {
  std::size_t parens = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!css_may_open(c)) {
      if (c == '(') ++parens;
      else if (c == ')' && parens > 0) --parens;
      ++i;
      continue;
    }
    const CssStep step = css_step(text, i);
    if (step.piece == CssPiece::open_comment || step.piece == CssPiece::open_string) return true;
    if (step.piece == CssPiece::escape && step.end == i + 1) return true;
    i = step.end;
  }
  return parens > 0;
}

}  // namespace css_detail

namespace {

// Whether a byte beside a comment keeps taking the comment out from joining
// what stands on its two sides: white space, a quote, or a byte that is a
// piece of CSS on its own whatever follows or comes before it.
constexpr bool keeps_apart(char c) {
  return is_css_space(c) || c == '"' || c == '\'' || c == '{' || c == '}' || c == ';' || c == ':' || c == ',' ||
         c == '!' || c == ')' || c == '[' || c == ']';
}

}  // namespace

std::string css_without_comments(std::string_view text) {
  if (text.find("/*") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text[copied, i) is yet to be copied
  std::size_t depth = 0;   // parentheses open
  bool apart = true;       // the piece before keeps a comment after it from joining it to what follows
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!css_may_open(c)) {
      if (c == '(') ++depth;
      else if (c == ')' && depth > 0) --depth;
      apart = c == '(' || keeps_apart(c);
      ++i;
      continue;
    }
    const CssStep step = css_step(text, i);
    if (step.piece == CssPiece::open_comment) break;  // no later comment can close either
    if (step.piece == CssPiece::comment && depth == 0 &&
        (apart || step.end == text.size() || keeps_apart(text[step.end]))) {
      out.append(text.substr(copied, i - copied));
      copied = step.end;  // what came before it still stands before what follows
    } else {
      apart = step.piece == CssPiece::string;
    }
    i = step.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::optional<std::size_t> css_block_end(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  std::size_t i = open;
  while (const std::optional<std::size_t> at = css_find(text, i, "{}")) {
    if (text[*at] == '{') {
      ++depth;
    } else if (--depth == 0) {
      return at;
    }
    i = *at + 1;
  }
  return std::nullopt;
}

std::string css_closing(std::string_view text) {
  std::size_t parens = 0;
  std::size_t blocks = 0;     // open outside parentheses
  bool begun = false;         // something stands after the last "{", "}" or ";" outside parentheses
  CssStep last{0, CssPiece::plain};
  std::size_t last_at = 0;
  for (std::size_t i = 0; i < text.size(); i = last.end) {
    last_at = i;
    last = css_step(text, i);
    if (last.piece == CssPiece::comment || last.piece == CssPiece::open_comment) continue;
    const char c = text[i];
    if (last.piece != CssPiece::plain) {
      begun = true;
    } else if (c == '(') {
      ++parens;
      begun = true;
    } else if (c == ')') {
      if (parens > 0) --parens;
      begun = true;
    } else if (parens == 0 && (c == '{' || c == '}' || c == ';')) {
      if (c == '{') ++blocks;
      if (c == '}' && blocks > 0) --blocks;
      begun = false;
    } else if (!is_css_space(c)) {
      begun = true;
    }
  }
  std::string out;
  // A backslash at the very end would take the byte after it.
  std::size_t backslashes = 0;
  while (backslashes < text.size() - last_at && text[text.size() - 1 - backslashes] == '\\') ++backslashes;
  if (last.piece == CssPiece::escape && last.end == last_at + 1) out += ' ';
  if (last.piece == CssPiece::open_string && backslashes % 2 == 1) out += ' ';
  if (last.piece == CssPiece::open_comment) out += "*/";
  if (last.piece == CssPiece::open_string) out += '\n';
  out.append(parens, ')');
  out.append(blocks, '}');
  if (blocks == 0 && begun) out += ';';
  return out;
}

namespace {

constexpr std::string_view kRuleBlocks[] = {"media", "supports",  "document", "-moz-document",
                                            "layer", "container", "scope",    "starting-style"};
constexpr std::string_view kStylesNothing[] = {
    "font-face", "page", "counter-style", "property", "font-feature-values", "font-palette-values", "color-profile"};

}  // namespace

AtRuleBlock at_rule_block(std::string_view at_rule) {
  std::size_t end = 1;
  while (end < at_rule.size() && is_css_name_byte(at_rule[end])) ++end;
  const std::string name = ascii_lowered(at_rule.substr(1, end - 1));
  for (const std::string_view rules : kRuleBlocks) {
    if (name == rules) return AtRuleBlock::rules;
  }
  if (name.ends_with("keyframes")) return AtRuleBlock::styles_nothing;  // with or without a vendor prefix
  for (const std::string_view nothing : kStylesNothing) {
    if (name == nothing) return AtRuleBlock::styles_nothing;
  }
  return AtRuleBlock::unknown;
}

}  // namespace lirk::svg
