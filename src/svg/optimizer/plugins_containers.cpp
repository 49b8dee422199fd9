// The structural plugins that work on containers: collapsing groups,
// removing useless definitions and empty containers, and ordering the
// children of defs.
//
// The three repeating plugins reach their fixed point in a single pass here
// (each one works from the leaves up, or removes everything a later pass
// could), so the driver's second pass finds nothing to do; every pass is
// linear in the size of the tree.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "base/unicode.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/facts/references.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// A g that collapseGroups unwraps: no attribute other than namespace declarations.
bool is_bare_group(const XmlElement& e) {
  if (!e.is(ElementKind::kG)) return false;
  return std::all_of(e.attributes.begin(), e.attributes.end(),
                     [](const XmlAttribute& a) { return a.name == "xmlns" || a.name.starts_with("xmlns:"); });
}

bool is_ignorable(const XmlNode& n) {
  if (n.is_element()) return false;
  if (const auto* t = std::get_if<XmlText>(&n.value)) return trim_unicode(t->text).empty();
  return true;  // comment, CDATA section, processing instruction
}

// Whether an element gives itself a filter.
bool has_filter(const XmlElement& e) {
  const std::optional<std::string> filter = own_property(e, "filter");
  return filter && value_not_none(*filter);
}

// An element as the walk of removeUselessDefs meets it.
struct DefsFrame {
  XmlElement* e;
  std::size_t next;
  bool asked;  // inside an id-less child of a defs (that child included)
  bool defs;   // a defs other than the root
};

// Calls `action(element, frame)` for every element, from the leaves up: each
// after everything inside it, before its own parent moves it. Whether an
// element holds what works is asked only inside an id-less child of a defs;
// elsewhere nothing depends on it.
template <class F>
void walk_defs_up(XmlElement& root, F&& action) {
  InlineStack<DefsFrame> stack{{.e = &root, .next = 0, .asked = false, .defs = false}};
  while (!stack.empty()) {
    DefsFrame& f = stack.back();
    if (f.next < f.e->children.size()) {
      if (XmlElement* c = f.e->children[f.next++].element()) {
        const bool asked = f.asked || (f.defs && !attr_value(*c, "id"));
        stack.push_back({.e = c, .next = 0, .asked = asked, .defs = c->is(ElementKind::kDefs)});
      }
      continue;
    }
    const DefsFrame done = f;
    stack.pop_back();
    action(*done.e, done);
  }
}

// Whether a container below the root holds only ignorable nodes: removals
// start at one and spread up from there.
bool holds_empty_container(XmlElement& root) {
  bool any_empty = false;
  walk_mut(root, [&](XmlElement& e) {
    if (any_empty || &e == &root) return;
    any_empty = std::all_of(e.children.begin(), e.children.end(), is_ignorable) && e.has(kEmptyRemovable);
  });
  return any_empty;
}

// Every element with its parent and the count of its children that are not
// ignorable, in breadth-first order; and the ids that an element with a
// filter of its own draws by href (a use draws nothing without its target).
struct ContainerTree {
  struct Info {
    XmlElement* e;
    std::size_t parent;
    std::size_t live = 0;
    bool removed = false;
    bool lost_child = false;
  };
  std::vector<Info> all;
  std::unordered_set<std::string_view> filtered_targets;

  explicit ContainerTree(XmlElement& root) : all{{&root, 0}} {
    for (std::size_t k = 0; k < all.size(); ++k) {
      for (XmlNode& n : all[k].e->children) {
        if (XmlElement* c = n.element()) all.push_back({c, k});
        all[k].live += is_ignorable(n) ? 0 : 1;
      }
      const std::optional<std::string_view> href = attr_value(*all[k].e, "href");
      if (href && href->starts_with('#') && has_filter(*all[k].e)) filtered_targets.insert(href->substr(1));
    }
  }
};

// Marks the containers that go, from the empty ones up; whether any does.
// An empty clipPath, mask, pattern or marker that something refers to
// stays: removing it would show what it hides or clips away. A reference
// counts while the element holding it stays; style sheets hold theirs for
// good. An empty container with a filter of its own, or drawn by an element
// with one, stays; so does one directly below a switch, which draws the
// first of its children that passes its tests.
bool mark_empty_containers(XmlElement& root, ContainerTree& tree) {
  std::vector<ContainerTree::Info>& all = tree.all;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_id;  // referable containers
  for (std::size_t k = 1; k < all.size(); ++k) {
    if (!all[k].e->has(kReferableResource)) continue;
    if (const auto id = attr_value(*all[k].e, "id")) by_id[*id].push_back(k);
  }
  // Counted only when a referable container has an id to ask about.
  std::optional<IdReferences> refs;
  if (!by_id.empty()) refs.emplace(root, kFromAnywhere);
  auto removable = [&](std::size_t k) {
    const ContainerTree::Info& i = all[k];
    if (k == 0 || i.removed || i.live > 0 || !i.e->has(kEmptyRemovable)) return false;
    if (all[i.parent].e->has(kDrawsOneChild) || has_filter(*i.e)) return false;
    const auto id = attr_value(*i.e, "id");
    if (id && tree.filtered_targets.count(*id)) return false;
    if (!i.e->has(kReferableResource)) return true;
    return !id || !refs->named(*id);
  };
  std::vector<std::size_t> todo;
  for (std::size_t k = all.size(); k-- > 1;) {
    if (removable(k)) todo.push_back(k);
  }
  bool changed = false;
  while (!todo.empty()) {
    const std::size_t k = todo.back();
    todo.pop_back();
    if (!removable(k)) continue;
    all[k].removed = true;
    changed = true;
    const std::size_t p = all[k].parent;
    --all[p].live;
    all[p].lost_child = true;
    if (removable(p)) todo.push_back(p);
    if (refs)
      refs->forget_held_by(*all[k].e, [&](std::string_view id) {
        if (auto it = by_id.find(id); it != by_id.end()) {
          for (std::size_t x : it->second) {
            if (removable(x)) todo.push_back(x);
          }
        }
      });
  }
  return changed;
}

// Erases the marked containers from their parents.
void erase_marked(const ContainerTree& tree) {
  std::unordered_set<const XmlElement*> gone;
  for (const ContainerTree::Info& i : tree.all) {
    if (i.removed) gone.insert(i.e);
  }
  // Deepest first: erasing moves the siblings, whose subtrees are done by then.
  for (std::size_t k = tree.all.size(); k-- > 0;) {
    if (tree.all[k].removed || !tree.all[k].lost_child) continue;
    std::erase_if(tree.all[k].e->children, [&](const XmlNode& n) {
      const XmlElement* c = n.element();
      return c && gone.count(c);
    });
  }
}

}  // namespace

namespace handlers {

bool collapse_groups(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // Whether the style sheets leave the groups alone, asked when the first
  // group to unwrap is found: not when a selector may match by place
  // (unwrapping changes the parent and the siblings of what a group holds)
  // or match a bare group itself (whose declarations its content inherits).
  std::optional<bool> sheets_allow;
  // Each kept element's children are rebuilt with every bare group replaced
  // by its own children, nested bare groups included, moving each node once.
  auto unwrap_children = [&](XmlElement& e) {
    if (std::none_of(e.children.begin(), e.children.end(), [](const XmlNode& n) {
          const XmlElement* c = n.element();
          return c && is_bare_group(*c);
        })) {
      return;
    }
    if (!sheets_allow) {
      const std::optional<std::string> sheets = style_sheets_text(root);
      sheets_allow = sheets && !sheet_may_select_by_place(*sheets, SelectorPlace::siblings_and_ancestors) &&
                     !sheet_may_select_bare(*sheets, element_name(ElementKind::kG));
    }
    if (!*sheets_allow) return;
    changed = true;
    struct Frame {
      std::vector<XmlNode> nodes;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({std::move(e.children), 0});
    e.children.clear();
    while (!stack.empty()) {
      if (stack.back().next == stack.back().nodes.size()) {
        stack.pop_back();
        continue;
      }
      XmlNode& n = stack.back().nodes[stack.back().next++];
      XmlElement* c = n.element();
      if (c && is_bare_group(*c)) {
        std::vector<XmlNode> inner = std::move(c->children);
        c->children.clear();
        stack.push_back({std::move(inner), 0});
      } else {
        e.children.push_back(std::move(n));
      }
    }
  };
  // Only a parent that draws its g children as groups has them unwrapped,
  // an a only outside text content, and not a switch, which draws one of
  // its children: elsewhere a group is not drawn, and its content would be.
  // The walk is in pre-order, each element's children taken once it is done.
  struct Visit {
    XmlElement* e;
    bool in_text;  // below a text content element
  };
  InlineStack<Visit> todo{{&root, false}};
  while (!todo.empty()) {
    const Visit v = todo.back();
    todo.pop_back();
    XmlElement& e = *v.e;
    if (e.has(kDrawsGroups) && !e.has(kDrawsOneChild) && !(v.in_text && e.is(ElementKind::kA))) unwrap_children(e);
    const bool in_text = v.in_text || e.has(kTextContent);
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back({c, in_text});
    }
  }
  return changed;
}

bool remove_useless_defs(XmlElement& root, const PluginArgs&) {
  // Inside every defs (the root itself excepted) the element children without
  // an id go, unless they hold what works from where it stands: an element
  // something refers to, a style sheet or a script. Then every defs left
  // without element children goes.
  //
  // The references are counted, over the document as it came, only when an
  // element that is asked about has an id. Nothing goes unless some element
  // is asked about (an id-less child of a defs) or some defs holds no element
  // to begin with: only then can a defs lose a child or be empty.
  bool any_asked = false, any_empty_defs = false, ids_asked = false;
  walk_defs_up(root, [&](XmlElement& e, const DefsFrame& f) {
    any_asked = any_asked || f.asked;
    any_empty_defs = any_empty_defs || (f.defs && !has_element_child(e));
    ids_asked = ids_asked || (f.asked && attr_value(e, "id"));
  });
  if (!any_asked && !any_empty_defs) return false;
  std::optional<IdReferences> refs;
  if (ids_asked) refs.emplace(root, kFromAnywhere);
  std::unordered_set<const XmlElement*> holds_used;
  bool changed = false;
  walk_defs_up(root, [&](XmlElement& e, const DefsFrame& f) {
    if (f.asked) {
      bool used = e.has(kActsAnywhere);
      if (!used && refs) {
        const auto id = attr_value(e, "id");
        used = id && refs->named(*id);
      }
      for (const XmlNode& n : e.children) {
        const XmlElement* c = n.element();
        used = used || (c && holds_used.count(c));
      }
      if (used) holds_used.insert(&e);
    }
    if (f.defs) {
      changed |= std::erase_if(e.children, [&](const XmlNode& k) {
                   const XmlElement* x = k.element();
                   return x && !attr_value(*x, "id") && !holds_used.count(x);
                 }) > 0;
    }
    changed |= std::erase_if(e.children, [](const XmlNode& n) {
                 const XmlElement* c = n.element();
                 return c && c->is(ElementKind::kDefs) && !has_element_child(*c);
               }) > 0;
  });
  return changed;
}

bool remove_empty_containers(XmlElement& root, const PluginArgs&) {
  if (!holds_empty_container(root)) return false;
  // Removing an element moves its later siblings up, which a sheet that
  // selects by place would notice; a filter paints its region without any
  // content, and a sheet may give one to any container.
  const std::optional<std::string> sheets = style_sheets_text(root);
  if (!sheets || sheet_may_select_by_place(*sheets, SelectorPlace::siblings) ||
      sheet_may_declare(*sheets, "filter", value_not_none)) {
    return false;
  }
  ContainerTree tree(root);
  if (!mark_empty_containers(root, tree)) return false;
  erase_marked(tree);
  return true;
}

bool sort_defs_children(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    if (!e.is(ElementKind::kDefs)) return;
    std::vector<XmlNode>& kids = e.children;
    for (std::size_t start = 0; start < kids.size();) {
      std::size_t end = start;
      while (end < kids.size() && kids[end].is_element()) ++end;
      if (end - start > 1) {
        struct Key {
          std::string_view name;
          std::string_view id;
          std::size_t index;
        };
        std::vector<Key> keys;
        keys.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
          const XmlElement& c = *kids[i].element();
          keys.push_back({c.name, attr_value(c, "id").value_or(""), i});
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
          if (a.name != b.name) return a.name < b.name;
          return a.id < b.id;
        });
        bool moved = false;
        for (std::size_t k = 0; k < keys.size(); ++k) moved |= keys[k].index != start + k;
        if (moved) {
          std::vector<XmlNode> run;
          run.reserve(keys.size());
          for (const Key& k : keys) run.push_back(std::move(kids[k.index]));
          for (std::size_t k = 0; k < run.size(); ++k) kids[start + k] = std::move(run[k]);
          changed = true;
        }
      }
      start = end == start ? start + 1 : end;
    }
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
