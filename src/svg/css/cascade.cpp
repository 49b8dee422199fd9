// The property cascade: what an element declares itself, and the walk that
// works out which presentation properties may be in effect where.
#include "svg/css/cascade.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/inline_stack.h"
#include "base/unicode.h"
#include "svg/css/canonical.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/facts/references.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// Values that hand the decision to the parent, for a value already trimmed:
// only one that begins with i, u or r (any case) can be one.
bool defers_to_parent(std::string_view v) {
  switch (v.empty() ? '\0' : to_ascii_lower(v[0])) {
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
    if (at >= 3 && folds_to(value.substr(at - 3, 3), "var")) return true;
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
    if (at >= 3 && folds_to(value.substr(at - 3, 3), "url")) return true;
  }
  return false;
}

std::optional<std::string> own_property(const XmlElement& e, std::string_view name) {
  // A declaration's name stands in the style text as it is.
  if (const std::optional<std::string_view> style = attr_value(e, "style");
      style && style->find(name) != std::string_view::npos) {
    const StyleMap declared = parse_style(style);
    if (const auto it = declared.find(name); it != declared.end()) return it->second;
  }
  if (const std::optional<std::string_view> value = attr_value(e, name)) return std::string(*value);
  return std::nullopt;
}

namespace {

// The tests grouped for finding each one's own value at an element. Tests of
// the same name share what is found for it: only the first of each name (its
// lead) is looked for, and the others (followers) copy what it found. The
// leads are kept by the size of their names, so that a declaration or an
// attribute is held only against the names it could be.
class TestIndex {
 public:
  explicit TestIndex(std::span<const PropertyTest> tests) : tests_(tests) {
    for (std::size_t i = 0; i < tests.size(); ++i) {
      std::size_t first = i;
      for (std::size_t j = 0; j < i; ++j) {
        if (tests[j].name == tests[i].name) {
          first = lead_[j];
          break;
        }
      }
      lead_[i] = first;
      if (first != i) {
        followers_ |= std::uint32_t{1} << i;
        continue;
      }
      of_size_[std::min(tests[i].name.size(), kSizes)] |= std::uint32_t{1} << i;
    }
  }

  // Finds each test's own declaration in `style` (the last one of its name)
  // and its first attribute of `e`; the style and the attributes are each
  // gone through once for all the tests.
  void read(const StyleEntries& style, const XmlElement& e) {
    declared_at_ = attribute_at_ = 0;
    for (const auto& [name, v] : style) {
      for (std::uint32_t m = sized(name.size()); m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        // A name of the test's size (or a long one) folds to it only if its
        // first byte does: most are told apart there.
        if (!name.empty() && !tests_[i].name.empty() && to_ascii_lower(name[0]) != tests_[i].name[0]) continue;
        // Most names are written in small letters already.
        if (name == tests_[i].name || folds_to(name, tests_[i].name)) {
          declared_[i] = v;
          declared_at_ |= std::uint32_t{1} << i;
        }
      }
    }
    for (const XmlAttribute& a : e.attributes) {
      // Held only against the tests of its size whose attribute is not found yet.
      for (std::uint32_t m = sized(a.name.size()) & ~attribute_at_; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(m));
        if (a.name == tests_[i].name) {
          attribute_[i] = std::string_view(a.value);
          attribute_at_ |= std::uint32_t{1} << i;
        }
      }
    }
    share_with_followers();
  }

  // The tests that have a value of their own at the element read last.
  std::uint32_t valued() const { return declared_at_ | attribute_at_; }
  // That value: its declaration, else its attribute.
  std::string_view value(std::size_t i) const { return ((declared_at_ >> i) & 1) ? declared_[i] : attribute_[i]; }

 private:
  static constexpr std::size_t kSizes = 32;

  std::uint32_t sized(std::size_t size) const { return of_size_[std::min(size, kSizes)]; }

  void share_with_followers() {
    for (std::uint32_t m = followers_; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::size_t r = lead_[i];
      if ((declared_at_ >> r) & 1) {
        declared_[i] = declared_[r];
        declared_at_ |= std::uint32_t{1} << i;
      }
      if ((attribute_at_ >> r) & 1) {
        attribute_[i] = attribute_[r];
        attribute_at_ |= std::uint32_t{1} << i;
      }
    }
  }

  std::span<const PropertyTest> tests_;
  std::array<std::uint32_t, kSizes + 1> of_size_{};  // the last: sizes from kSizes on
  std::array<std::size_t, limits::kMostPropertyTests> lead_{};
  std::uint32_t followers_ = 0;
  // Each test's own declaration and first attribute, where the bit of the
  // test in `declared_at_` or `attribute_at_` says there is one.
  std::array<std::string_view, limits::kMostPropertyTests> declared_, attribute_;
  std::uint32_t declared_at_ = 0, attribute_at_ = 0;
};

// The walk of for_each_in_effect: the element being visited and its
// ancestors, root first, with what is known of each.
class EffectWalk {
 public:
  EffectWalk(XmlElement& root, std::span<const PropertyTest> tests, std::optional<std::string_view> sheets)
      : root_(root), tests_(tests), index_(tests) {
    for (std::size_t i = 0; i < tests.size(); ++i) {
      if (!sheets || sheet_may_declare(*sheets, tests[i].name, tests[i].holds)) everywhere_ |= std::uint32_t{1} << i;
      if (tests[i].inherited) inherited_ |= std::uint32_t{1} << i;
    }
  }

  void run(const std::function<bool(XmlElement&, bool)>& wanted,
           const std::function<void(XmlElement&, const InEffect&)>& visit) {
    struct Item {
      XmlElement* e;
      std::size_t depth;
    };
    InlineStack<Item> todo{{&root_, 0}};
    while (!todo.empty()) {
      const auto [e, depth] = todo.back();
      todo.pop_back();
      path_.shrink_to(depth);
      const bool w = wanted(*e, depth > 0 && path_[depth - 1].wanted);
      path_.push_back(Frame{.e = e, .wanted = w, .known = false, .in_effect = {}});
      if (w) {
        // A known frame's ancestors are known too: work out the rest in order.
        std::size_t first = depth;
        while (first > 0 && !path_[first - 1].known) --first;
        for (std::size_t i = first; i <= depth; ++i) work_out(i);
        visit(*e, path_[depth].in_effect);
      }
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
        if (XmlElement* c = it->element()) todo.emplace_back(c, depth + 1);
      }
    }
  }

 private:
  struct Frame {
    XmlElement* e = nullptr;
    bool wanted = false;
    bool known = false;  // in_effect is worked out
    InEffect in_effect;
  };

  // Whether `e` takes its inherited properties from wherever it is used:
  // below such an element or a symbol, or named by an href.
  bool used_elsewhere(const XmlElement& e, const Frame* up) {
    if (up && (up->in_effect.used_elsewhere || up->e->is(ElementKind::kSymbol))) return true;
    const std::optional<std::string_view> id = attr_value(e, "id");
    if (!id) return false;
    // The ids an href names, gathered when the first element with an id is
    // worked out (many documents have none).
    if (!targets_) targets_.emplace(root_, kFromHref);
    return targets_->named(*id);
  }

  // The tests that hold at an element whose own values index_ has read, given
  // those that hold on its parent. A test without a value of its own holds
  // where it is inherited and holds on the parent; only the others have their
  // values read.
  std::uint32_t holding(std::uint32_t parent) const {
    const std::uint32_t valued = index_.valued();
    std::uint32_t bits = everywhere_ | (~valued & inherited_ & parent);
    for (std::uint32_t m = valued; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(__builtin_ctz(m));
      const std::uint32_t bit = std::uint32_t{1} << i;
      const PropertyTest& t = tests_[i];
      const std::string_view value = index_.value(i);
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
    return bits;
  }

  // What holds at path_[at], given that it holds at every frame before.
  void work_out(std::size_t at) {
    Frame& f = path_[at];
    const Frame* up = at > 0 ? &path_[at - 1] : nullptr;
    std::uint32_t parent = 0;
    if (up) {
      parent = up->in_effect.bits;
      f.in_effect.above = up->in_effect.above | up->in_effect.bits;
    }
    const bool elsewhere = used_elsewhere(*f.e, up);
    if (elsewhere) parent |= inherited_;
    style_.read(attr_value(*f.e, "style"));
    index_.read(style_, *f.e);
    f.in_effect.bits = holding(parent);
    f.in_effect.used_elsewhere = elsewhere;
    f.known = true;
  }

  XmlElement& root_;
  std::span<const PropertyTest> tests_;
  TestIndex index_;
  std::uint32_t everywhere_ = 0;  // the tests that the sheets may make hold anywhere
  std::uint32_t inherited_ = 0;   // the tests of inherited properties
  std::optional<IdReferences> targets_;
  StyleEntries style_;
  InlineStack<Frame> path_;
};

}  // namespace

void for_each_in_effect(XmlElement& root, PropertyTests tests, std::optional<std::string_view> sheets,
                        const std::function<bool(XmlElement&, bool)>& wanted,
                        const std::function<void(XmlElement&, const InEffect&)>& visit) {
  EffectWalk(root, tests.span(), sheets).run(wanted, visit);
}

}  // namespace lirk::svg
