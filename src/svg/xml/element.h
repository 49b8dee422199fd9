// The small helpers through which plugins, reports, tools and the CSS code
// look at the document tree: names, attributes, case-folded search, walks,
// text content and the removals' rule. What refers to what is told by
// svg/facts/references.h. None of them fails, and
// none recurses: the walks keep explicit stacks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/ascii.h"
#include "base/inline_stack.h"
#include "base/limits.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// The part of `name` after its last "}", then of that the part after its last
// ":" (xlink:href -> href, {uri}x -> x, a:b:c -> c, "a:" -> ""). Whichever of
// the two comes last is where the local name starts, so one backward scan
// finds it. For attribute keys: an attribute is named by its whole key (see
// attr_value), and only a few tests look at the local part of a prefixed one
// (the removals for safety, removeXlink, the reports). An element's name is
// its local name already (the reader refuses a name of two colons), and what
// it is is told by its kind (svg/xml/element_table.h).
inline std::string_view local_name(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] == ':' || name[i - 1] == '}') return name.substr(i);
  }
  return name;
}

// Whether local_name(name) is `local`, for a `local` that is plain (not
// empty, and without ':' or '}'): told from the end of `name`, without
// looking for where its prefix ends.
inline bool has_plain_local_name(std::string_view name, std::string_view local) {
  if (name.size() < local.size() || name.back() != local.back() || !name.ends_with(local)) return false;
  const std::size_t k = name.size() - local.size();
  return k == 0 || name[k - 1] == ':' || name[k - 1] == '}';
}

// The value of the attribute stored under `name`. An attribute's name is its
// key as a whole: one of another namespace keeps its prefix (inkscape:label)
// and is never the SVG attribute of its local name (label).
inline std::optional<std::string_view> attr_value(const XmlElement& e, std::string_view name) {
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

// Removes every attribute of `e` (not of its children) stored under `name`.
void attr_remove(XmlElement& e, std::string_view name);

// The byte position of the first occurrence of `needle` (given in small
// letters) in `text` with ASCII capitals read as small letters; searching
// starts at `from`.
std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from = 0);

// Appends `e` and all its descendant elements, in pre-order.
void walk_ref(XmlElement& e, std::vector<XmlElement*>& out);

// The text and CDATA content of all descendants, in document order, joined.
std::string element_text(const XmlElement& e);
// The same, paid for from `budget` (one unit per node passed and per text
// byte); none when the budget runs out before the whole subtree is read.
std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget);

// What reading the whole tree once costs in those units. Readers of style
// texts allow themselves one pass over the tree plus
// limits::kStyleRereadCost.
std::size_t tree_read_cost(const XmlElement& root);

// What passing one node costs a reader of texts: one unit, and one per byte
// of a text or CDATA node.
inline std::size_t node_read_cost(const XmlNode& n) {
  if (const auto* t = std::get_if<XmlText>(&n.value)) return 1 + t->text.size();
  if (const auto* cd = std::get_if<XmlCData>(&n.value)) return 1 + cd->text.size();
  return 1;
}

// Calls `piece(text)` with the text of each text and CDATA node below `e`
// (an XmlElement, const or not), in document order: the pieces that
// element_text joins, paid for from `budget` alike. False when the budget
// runs out before the whole subtree is read (the pieces before that place
// have been given).
template <class Element, class F>
bool for_each_text_piece_within(Element& e, std::size_t& budget, F&& piece) {
  struct Frame {
    Element* e;
    std::size_t next;
  };
  InlineStack<Frame> stack{{&e, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.e->children.size()) {
      stack.pop_back();
      continue;
    }
    auto& n = f.e->children[f.next++];
    const std::size_t cost = node_read_cost(n);
    if (cost > budget) return false;
    budget -= cost;
    if (auto* c = n.element()) {
      stack.push_back({c, 0});
    } else if (auto* t = std::get_if<XmlText>(&n.value)) {
      piece(t->text);
    } else if (auto* cd = std::get_if<XmlCData>(&n.value)) {
      piece(cd->text);
    }
  }
  return true;
}

// Whether `e` has a child that is an element.
inline bool has_element_child(const XmlElement& e) {
  return std::any_of(e.children.begin(), e.children.end(), [](const XmlNode& n) { return n.is_element(); });
}

// Runs `action` on `root`, then on every descendant element in document
// order (pre-order), for an XmlElement const or not; the children are taken
// after `action` returns.
template <class Element, class F>
void walk_pre_order(Element& root, F& action) {
  InlineStack<Element*> todo{&root};
  while (!todo.empty()) {
    Element* e = todo.back();
    todo.pop_back();
    action(*e);
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (Element* c = it->element()) todo.push_back(c);
    }
  }
}

// walk_pre_order of a tree that is only read.
template <class F>
void walk(const XmlElement& root, F&& action) {
  walk_pre_order(root, action);
}

// walk_pre_order where the action may change the element it is given, its
// children included.
template <class F>
void walk_mut(XmlElement& root, F&& action) {
  walk_pre_order(root, action);
}

// Runs `action` on every element after all of its descendants (post-order),
// the root last. The action may rebuild the children of the element it is
// given; it must not touch the element's ancestors or siblings.
template <class F>
void walk_post_mut(XmlElement& root, F&& action) {
  struct Frame {
    XmlElement* e;
    std::size_t next;
  };
  InlineStack<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.e->children.size()) {
      XmlElement* c = f.e->children[f.next++].element();
      if (c) stack.push_back({c, 0});
      continue;
    }
    XmlElement* e = f.e;
    stack.pop_back();
    action(*e);
  }
}

// Removes, among the children of `root`, every element that passes `test`
// (with its subtree), then does the same below each remaining element child,
// in document order. The root itself is never tested. `test` takes the
// element, or its parent and the element. Returns whether anything was removed.
template <class Test>
bool remove_children_by(XmlElement& root, Test&& test) {
  bool removed = false;
  InlineStack<XmlElement*> todo{&root};
  while (!todo.empty()) {
    XmlElement* e = todo.back();
    todo.pop_back();
    const std::size_t before = e->children.size();
    std::erase_if(e->children, [&](XmlNode& n) {
      XmlElement* c = n.element();
      if constexpr (std::is_invocable_v<Test&, const XmlElement&, const XmlElement&>) {
        return c && test(static_cast<const XmlElement&>(*e), static_cast<const XmlElement&>(*c));
      } else {
        return c && test(static_cast<const XmlElement&>(*c));
      }
    });
    removed |= e->children.size() != before;
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back(c);
    }
  }
  return removed;
}

}  // namespace lirk::svg
