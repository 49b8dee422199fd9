// Reading a style sheet into rules of simple selectors, and the index of
// those rules by what their selectors ask for.
#include "svg/css/rules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "base/unicode.h"
#include "svg/css/declarations.h"
#include "svg/facts/css_lexer.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

bool ident_bytes_only(std::string_view s) { return std::all_of(s.begin(), s.end(), is_css_name_byte); }

// A name as a selector can write it without escapes: name bytes only, and no
// digit at the start (nor after a leading "-").
bool is_css_ident(std::string_view s) {
  if (s.empty() || !ident_bytes_only(s)) return false;
  const std::size_t lead = s[0] == '-' ? 1 : 0;
  return lead < s.size() && !is_ascii_digit(s[lead]);
}

// How a style sheet reads one selector of a list.
enum class SelectorKind {
  simple,   // one that is inlined: *, #id, .class, tag, tag.class, tag#id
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

// Whether a block's text opens no string, comment or escape and closes
// every parenthesis it opens.
bool plain_declarations(std::string_view body) {
  if (body.find_first_of("\"'\\") != std::string_view::npos || body.find("/*") != std::string_view::npos) return false;
  std::size_t depth = 0;
  for (const char c : body) {
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
  }
  return depth == 0;
}

}  // namespace

bool read_rules(std::string_view style_text, RuleSheet& sheet) {
  bool replaced = true;
  for_each_top_rule(css_without_comments(style_text), [&](const CssRule& r) {
    const std::string_view prelude = r.prelude;
    const std::string_view body = r.body;
    if (!r.block) {
      // A statement such as @import: what it brings in is not known here.
      if (!prelude.starts_with("@charset")) replaced = false;
      return;
    }
    // The end of a sheet closes the block left open there, as CSS reads it:
    // a rule of plain declarations applies as if closed, and the sheet, which
    // says more than the rules read from it, stays as it is.
    if (!r.closed) replaced = false;
    if (prelude.starts_with('@')) {
      // An at-rule block is skipped whole, nested blocks included.
      replaced = false;
      if (at_rule_block(prelude) != AtRuleBlock::styles_nothing) sheet.left.add_block(body);
    } else if (css_find(body, 0, "{") || (!r.closed && !plain_declarations(body))) {
      // A nested rule applies in ways this plugin does not follow, and so
      // does an open block whose string, comment, escape or parenthesis the
      // end of the sheet closes: inlined, it would run on into the
      // declarations written after it.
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
          std::vector<RuleDeclaration> body_decls;
          body_decls.reserve(decls.size());
          for (auto& [name, value] : decls) {
            cost += name.size() + value.size() + 2;
            const std::optional<std::string_view> plain = without_important(value);
            body_decls.push_back({name, std::string(plain.value_or(value)), plain.has_value()});
          }
          sheet.bodies.push_back(std::move(body_decls));
          sheet.body_cost.push_back(cost);
          for (const auto& [piece, specificity] : simple)
            sheet.rules.push_back({std::string(piece), index, specificity});
        }
      }
    }
  });
  return replaced;
}

namespace {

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

// Names in a document hold no NUL character, so it joins the two parts.
std::string pair_key(std::string_view a, std::string_view b) {
  std::string k(a);
  k += '\0';
  k += b;
  return k;
}

template <class Map>
void add(const Map& map, std::string_view key, std::vector<const RuleBucket*>& out) {
  if (map.empty()) return;
  if (auto it = map.find(key); it != map.end()) out.push_back(&it->second);
}

}  // namespace

RuleIndex::RuleIndex(const RuleSheet& sheet) {
  for (std::size_t i = 0; i < sheet.rules.size(); ++i) {
    const std::string_view s = sheet.rules[i].selector;
    RuleBucket* b;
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

void RuleIndex::buckets(const XmlElement& e, std::vector<const RuleBucket*>& out) const {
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

}  // namespace lirk::svg
