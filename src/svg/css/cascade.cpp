// The property cascade: what an element declares itself, and the walk that
// works out which presentation properties may be in effect where.
#include "svg/css/cascade.h"

#include <algorithm>
#include <array>

#include "base/inline_stack.h"
#include "pathdata/tokens.h"
#include "svg/css/canonical.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// Values that hand the decision to the parent, for a value already trimmed:
// only one that begins with i, u or r (any case) can be one.
bool defers_to_parent(std::string_view v) {
  switch (v.empty() ? '\0' : static_cast<char>(v[0] | 0x20)) {
    case 'i': return starts_folded(v, "inherit");
    case 'u': return starts_folded(v, "unset");
    case 'r': return starts_folded(v, "revert");
    default: return false;
  }
}

bool says_inherit(std::string_view v) { return starts_folded(v, "inherit"); }

// Whether "var(" (any case) occurs in `value`: each "(" is found with memchr
// and the three bytes before it are read; most values hold none.
bool has_var_call(std::string_view value) {
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    if (at >= 3 && (value[at - 3] | 0x20) == 'v' && (value[at - 2] | 0x20) == 'a' && (value[at - 1] | 0x20) == 'r') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool value_not_none(std::string_view value) {
  const std::string_view v = trim_unicode(value);
  return !folds_to(v, "none");
}

bool value_has_url(std::string_view value) {
  // Each "(" is found with memchr and the three bytes before it are read
  // (any case); most values hold none.
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    if (at >= 3 && (value[at - 3] | 0x20) == 'u' && (value[at - 2] | 0x20) == 'r' && (value[at - 1] | 0x20) == 'l') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> own_property(const XmlElement& e, std::string_view name) {
  // A declaration's name stands in the style text as it is.
  if (const std::optional<std::string_view> style = attr_value(e, "style"); style && style->find(name) != std::string_view::npos) {
    const StyleMap declared = parse_style(style);
    if (const auto it = declared.find(name); it != declared.end()) return it->second;
  }
  if (const std::optional<std::string_view> value = attr_value(e, name)) return std::string(*value);
  return std::nullopt;
}

void for_each_in_effect(XmlElement& root, std::span<const PropertyTest> tests, std::optional<std::string_view> sheets,
                        const std::function<bool(XmlElement&, bool)>& wanted,
                        const std::function<void(XmlElement&, const InEffect&)>& visit) {
  std::uint32_t everywhere = 0, inherited = 0;
  const std::size_t count = std::min<std::size_t>(tests.size(), 32);
  for (std::size_t i = 0; i < count; ++i) {
    if (!sheets || sheet_may_declare(*sheets, tests[i].name, tests[i].holds)) everywhere |= std::uint32_t{1} << i;
    if (tests[i].inherited) inherited |= std::uint32_t{1} << i;
  }
  // The ids an href names, gathered when the first element with an id is
  // worked out (many documents have none).
  std::optional<std::vector<std::string_view>> targets;
  StyleEntries style;
  // Each test's own declaration and first attribute, where the bit of the
  // test in `declared_at` or `attribute_at` says there is one.
  std::array<std::string_view, 32> declared, attribute;
  // The tests by the size of their names, so that a declaration or an
  // attribute is held only against the names it could be.
  // Tests of the same name share what is found for it: only the first of
  // each name (its lead) is looked for, and the others copy what it found.
  constexpr std::size_t kSizes = 32;
  std::array<std::uint32_t, kSizes + 1> of_size{};  // the last: sizes from kSizes on
  std::array<std::size_t, 32> lead{};
  std::uint32_t followers = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t first = i;
    for (std::size_t j = 0; j < i; ++j) {
      if (tests[j].name == tests[i].name) {
        first = lead[j];
        break;
      }
    }
    lead[i] = first;
    if (first != i) {
      followers |= std::uint32_t{1} << i;
      continue;
    }
    of_size[std::min(tests[i].name.size(), kSizes)] |= std::uint32_t{1} << i;
  }
  auto sized = [&](std::size_t size) { return of_size[std::min(size, kSizes)]; };
  // A name of the test's size (or a long one) folds to it only if its first
  // byte does: most are told apart there.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };

  // The element and its ancestors, root first, with what is known of them.
  struct Frame {
    XmlElement* e = nullptr;
    bool wanted = false;
    bool known = false;  // in_effect is worked out
    InEffect in_effect;
  };
  InlineStack<Frame> path;
  // What holds at path[at], given that it holds at every frame before.
  auto work_out = [&](std::size_t at) {
    Frame& f = path[at];
    XmlElement& e = *f.e;
    std::uint32_t parent = 0;
    bool used_elsewhere = false;
    if (at > 0) {
      const Frame& up = path[at - 1];
      parent = up.in_effect.bits;
      f.in_effect.above = up.in_effect.above | up.in_effect.bits;
      used_elsewhere = up.in_effect.used_elsewhere || has_plain_local_name(up.e->name, "symbol");
    }
    if (!used_elsewhere) {
      if (const std::optional<std::string_view> id = attr_value(e, "id")) {
        if (!targets) targets = href_targets(root);
        used_elsewhere = std::binary_search(targets->begin(), targets->end(), *id);
      }
    }
    if (used_elsewhere) parent |= inherited;
    style.read(attr_value(e, "style"));
    // Each test's own declaration: the last one of its name in the style
    // attribute, else the first attribute of that name; the style and the
    // attributes are each gone through once for all the tests.
    std::uint32_t declared_at = 0, attribute_at = 0;
    for (const auto& [name, v] : style) {
      for (std::uint32_t m = sized(name.size()); m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        if (!name.empty() && !tests[i].name.empty() && fold(name[0]) != tests[i].name[0]) continue;
        // Most names are written in small letters already.
        if (name == tests[i].name || folds_to(name, tests[i].name)) {
          declared[i] = v;
          declared_at |= std::uint32_t{1} << i;
        }
      }
    }
    for (const XmlAttribute& a : e.attributes) {
      // Held only against the tests of its size whose attribute is not found yet.
      for (std::uint32_t m = sized(a.name.size()) & ~attribute_at; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        if (a.name == tests[i].name) {
          attribute[i] = std::string_view(a.value);
          attribute_at |= std::uint32_t{1} << i;
        }
      }
    }
    for (std::uint32_t m = followers; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::size_t r = lead[i];
      if ((declared_at >> r) & 1) {
        declared[i] = declared[r];
        declared_at |= std::uint32_t{1} << i;
      }
      if ((attribute_at >> r) & 1) {
        attribute[i] = attribute[r];
        attribute_at |= std::uint32_t{1} << i;
      }
    }
    // A test without a declaration of its own holds where it is inherited
    // and holds on the parent; only the others have their values read.
    const std::uint32_t valued = declared_at | attribute_at;
    std::uint32_t bits = everywhere | (~valued & inherited & parent);
    for (std::uint32_t m = valued; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::uint32_t bit = std::uint32_t{1} << i;
      const PropertyTest& t = tests[i];
      const std::string_view value = (declared_at & bit) ? declared[i] : attribute[i];
      const std::string_view trimmed = trim_unicode(value);
      bool holds;
      if (trimmed.empty()) {
        holds = t.inherited && (parent & bit);
      } else if (defers_to_parent(trimmed)) {
        holds = (t.inherited || says_inherit(trimmed)) && (parent & bit);
      } else {
        holds = has_var_call(value) || t.holds(value);
      }
      if (holds) bits |= bit;
    }
    f.in_effect.bits = bits;
    f.in_effect.used_elsewhere = used_elsewhere;
    f.known = true;
  };

  struct Item {
    XmlElement* e;
    std::size_t depth;
  };
  InlineStack<Item> todo{{&root, 0}};
  while (!todo.empty()) {
    const auto [e, depth] = todo.back();
    todo.pop_back();
    path.shrink_to(depth);
    const bool w = wanted(*e, depth > 0 && path[depth - 1].wanted);
    path.push_back(Frame{e, w, false, {}});
    if (w) {
      // A known frame's ancestors are known too: work out the rest in order.
      std::size_t first = depth;
      while (first > 0 && !path[first - 1].known) --first;
      for (std::size_t i = first; i <= depth; ++i) work_out(i);
      visit(*e, path[depth].in_effect);
    }
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.emplace_back(c, depth + 1);
    }
  }
}

}  // namespace lirk::svg
