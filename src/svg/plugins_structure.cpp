// The structural plugins: collapsing groups, removing useless definitions
// and empty containers, merging paths, ordering defs children, and cleaning
// up or prefixing ids.
//
// The three repeating plugins reach their fixed point in a single pass here
// (each one works from the leaves up, or removes everything a later pass
// could), so the driver's second pass finds nothing to do; every pass is
// linear in the size of the tree.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pathdata/tokens.h"
#include "svg/element.h"
#include "svg/plugins.h"

namespace lirk::svg {

namespace {

// A g that collapseGroups unwraps: no attribute other than namespace declarations.
bool is_bare_group(const XmlElement& e) {
  if (local_name(e.name) != "g") return false;
  return std::all_of(e.attributes.begin(), e.attributes.end(), [](const XmlAttribute& a) {
    return a.name == "xmlns" || a.name.starts_with("xmlns:");
  });
}

bool is_ignorable(const XmlNode& n) {
  if (n.is_element()) return false;
  if (const auto* t = std::get_if<XmlText>(&n.value)) return trim_unicode(t->text).empty();
  return true;  // comment, CDATA section, processing instruction
}

bool is_empty_container(const XmlElement& e) {
  const std::string_view name = local_name(e.name);
  if (std::find(CONTAINER_ELEMENT_NAMES.begin(), CONTAINER_ELEMENT_NAMES.end(), name) == CONTAINER_ELEMENT_NAMES.end()) {
    return false;
  }
  return std::all_of(e.children.begin(), e.children.end(), is_ignorable);
}

bool has_element_child(const XmlElement& e) {
  return std::any_of(e.children.begin(), e.children.end(), [](const XmlNode& n) { return n.is_element(); });
}

// The (name, value) pairs of every attribute but d, sorted by name, then value.
using AttrPairs = std::vector<std::pair<std::string_view, std::string_view>>;
AttrPairs attrs_without_d(const XmlElement& e) {
  AttrPairs out;
  out.reserve(e.attributes.size());
  for (const XmlAttribute& a : e.attributes) {
    if (local_name(a.name) != "d") out.emplace_back(a.name, a.value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The value of the first attribute whose local name is d, or null.
std::string* d_value(XmlElement& e) {
  for (XmlAttribute& a : e.attributes) {
    if (local_name(a.name) == "d") return &a.value;
  }
  return nullptr;
}

XmlElement* mergeable_path(XmlNode& n) {
  XmlElement* e = n.element();
  return e && local_name(e->name) == "path" && d_value(*e) ? e : nullptr;
}

// A set of texts searched for all at once, in one linear walk over a text
// from its end to its start (an automaton over the reversed texts), so the
// cost does not grow with the number or the length of the texts searched for.
// Walking backwards tells at each place whether one of the texts starts
// there, and which of the texts occur anywhere.
class ReverseMatcher {
 public:
  // `make(i)` gives the i-th text to search for.
  template <class Make>
  ReverseMatcher(std::size_t count, Make&& make) {
    nodes_.push_back({});
    ends_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string text = make(i);
      std::uint32_t s = 0;
      for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const std::uint64_t key = edge_key(s, *it);
        auto found = edges_.find(key);
        if (found == edges_.end()) {
          found = edges_.emplace(key, static_cast<std::uint32_t>(nodes_.size())).first;
          nodes_.push_back({});
        }
        s = found->second;
      }
      nodes_[s].ends = true;
      ends_.push_back(s);
    }
    // Failure links in breadth-first order; a node ends a text when it or a
    // node on its failure chain does.
    std::vector<std::vector<std::pair<char, std::uint32_t>>> children(nodes_.size());
    for (const auto& [key, child] : edges_) {
      children[key >> 8].emplace_back(static_cast<char>(key & 0xFF), child);
    }
    order_.push_back(0);
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::uint32_t s = order_[k];
      for (const auto& [c, child] : children[s]) {
        nodes_[child].fail = s == 0 ? 0 : step(nodes_[s].fail, c);
        nodes_[child].ends = nodes_[child].ends || nodes_[nodes_[child].fail].ends;
        order_.push_back(child);
      }
    }
  }

  // Calls `at(pos)` for every place of `text` where one of the texts starts,
  // from the last place to the first.
  template <class F>
  void starts(std::string_view text, F&& at) const {
    std::uint32_t s = 0;
    for (std::size_t k = text.size(); k-- > 0;) {
      s = step(s, text[k]);
      if (nodes_[s].ends) at(k);
    }
  }

  // For each text, whether it occurs anywhere in `text`.
  std::vector<bool> occurring(std::string_view text) const {
    std::vector<bool> seen(nodes_.size(), false);
    std::uint32_t s = 0;
    for (std::size_t k = text.size(); k-- > 0;) {
      s = step(s, text[k]);
      seen[s] = true;
    }
    for (std::size_t k = order_.size(); k-- > 1;) {
      if (seen[order_[k]]) seen[nodes_[order_[k]].fail] = true;
    }
    std::vector<bool> out(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) out[i] = seen[ends_[i]];
    return out;
  }

 private:
  struct Node {
    std::uint32_t fail = 0;
    bool ends = false;
  };
  static std::uint64_t edge_key(std::uint32_t s, char c) {
    return (static_cast<std::uint64_t>(s) << 8) | static_cast<unsigned char>(c);
  }
  std::uint32_t step(std::uint32_t s, char c) const {
    while (true) {
      if (auto it = edges_.find(edge_key(s, c)); it != edges_.end()) return it->second;
      if (s == 0) return 0;
      s = nodes_[s].fail;
    }
  }

  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
  std::vector<std::uint32_t> order_;  // breadth-first
  std::vector<std::uint32_t> ends_;   // the node of each text
};

// Inserts `prefix` after `opener` at every place of `value` where one of the
// texts of `matcher` (each beginning with `opener`) starts. Returns whether
// anything was inserted.
bool insert_at_starts(std::string& value, const ReverseMatcher& matcher, std::string_view opener, std::string_view prefix) {
  const std::size_t first = value.find(opener);
  if (first == std::string::npos) return false;
  const std::size_t offset = opener.size();
  std::vector<std::size_t> places;
  matcher.starts(std::string_view(value).substr(first), [&](std::size_t pos) { places.push_back(first + pos + offset); });
  if (places.empty()) return false;
  std::string out;
  out.reserve(value.size() + places.size() * prefix.size());
  std::size_t copied = 0;
  for (auto it = places.rbegin(); it != places.rend(); ++it) {
    out.append(value, copied, *it - copied);
    out += prefix;
    copied = *it;
  }
  out.append(value, copied, std::string::npos);
  value = std::move(out);
  return true;
}

}  // namespace

namespace handlers {

bool collapse_groups(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // Each kept element's children are rebuilt with every bare group replaced
  // by its own children, nested bare groups included, moving each node once.
  walk_mut(root, [&](XmlElement& e) {
    if (std::none_of(e.children.begin(), e.children.end(), [](const XmlNode& n) {
          const XmlElement* c = n.element();
          return c && is_bare_group(*c);
        })) {
      return;
    }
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
  });
  return changed;
}

bool remove_useless_defs(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // Inside every defs (the root itself excepted) the element children without
  // an id go; then, from the leaves up, every defs left without element children.
  walk_mut(root, [&](XmlElement& e) {
    for (XmlNode& n : e.children) {
      XmlElement* c = n.element();
      if (!c || local_name(c->name) != "defs") continue;
      changed |= std::erase_if(c->children, [](const XmlNode& k) {
                   const XmlElement* x = k.element();
                   return x && !attr_value(*x, "id");
                 }) > 0;
    }
  });
  walk_post_mut(root, [&](XmlElement& e) {
    changed |= std::erase_if(e.children, [](const XmlNode& n) {
                 const XmlElement* c = n.element();
                 return c && local_name(c->name) == "defs" && !has_element_child(*c);
               }) > 0;
  });
  return changed;
}

bool remove_empty_containers(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  // From the leaves up, so a container emptied below goes in the same pass.
  walk_post_mut(root, [&](XmlElement& e) {
    changed |= std::erase_if(e.children, [](const XmlNode& n) {
                 const XmlElement* c = n.element();
                 return c && is_empty_container(*c);
               }) > 0;
  });
  return changed;
}

bool merge_paths(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_post_mut(root, [&](XmlElement& e) {
    std::size_t paths = 0;
    for (XmlNode& n : e.children) paths += mergeable_path(n) ? 1 : 0;
    if (paths < 2) return;
    std::vector<XmlNode> kept;
    kept.reserve(e.children.size());
    AttrPairs last_attrs;  // attrs_without_d of kept.back() when that is a mergeable path
    for (XmlNode& n : e.children) {
      XmlElement* c = mergeable_path(n);
      XmlElement* last = kept.empty() ? nullptr : mergeable_path(kept.back());
      if (c && last) {
        AttrPairs attrs = attrs_without_d(*c);
        if (attrs == last_attrs) {
          std::string& d = *d_value(*last);
          d += ' ';
          d += *d_value(*c);
          const std::string_view trimmed = trim_unicode(d);
          const std::size_t begin = static_cast<std::size_t>(trimmed.data() - d.data());
          d.resize(begin + trimmed.size());
          d.erase(0, begin);
          changed = true;
          continue;
        }
        last_attrs = std::move(attrs);
      } else if (c) {
        last_attrs = attrs_without_d(*c);
      }
      kept.push_back(std::move(n));
    }
    e.children = std::move(kept);
  });
  return changed;
}

bool sort_defs_children(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    if (local_name(e.name) != "defs") return;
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
          keys.push_back({local_name(c.name), attr_value(c, "id").value_or(""), i});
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

bool cleanup_ids(XmlElement& root, const PluginArgs&) {
  // An id stays when "#" directly followed by it occurs anywhere in the
  // written document. The texts url(&quot;#X&quot;) and url('#X') hold "#X"
  // themselves, so that one search covers them.
  Result<std::string> written = serialize_element(root, false, 2);
  const std::string text = written ? std::move(*written) : std::string();

  std::vector<XmlElement*> elements;
  walk_ref(root, elements);
  std::vector<std::string_view> ids;
  std::vector<std::size_t> id_of;  // per element: index into ids, or npos
  std::unordered_map<std::string_view, std::size_t> index_of;
  for (XmlElement* e : elements) {
    std::size_t index = std::string::npos;
    if (const auto id = attr_value(*e, "id")) {
      auto [it, added] = index_of.try_emplace(*id, ids.size());
      if (added) ids.push_back(*id);
      index = it->second;
    }
    id_of.push_back(index);
  }
  if (ids.empty()) return false;

  const ReverseMatcher matcher(ids.size(), [&](std::size_t i) { return cat("#", ids[i]); });
  const std::vector<bool> referenced = matcher.occurring(text);
  // The ids are views into the tree: decide every element first, then remove.
  std::vector<XmlElement*> doomed;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    if (id_of[k] != std::string::npos && !referenced[id_of[k]]) doomed.push_back(elements[k]);
  }
  for (XmlElement* e : doomed) attr_remove(*e, "id");
  return !doomed.empty();
}

bool prefix_ids(XmlElement& root, const PluginArgs& args) {
  const json::JsonValue* given = args.params.find("prefix");
  const std::string prefix = given && given->is_string() ? given->as_string() : std::string("prefix");

  std::vector<std::string> old_ids;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (local_name(a.name) != "id") continue;
      old_ids.push_back(a.value);
      a.value.insert(0, prefix);
      break;
    }
  });
  if (old_ids.empty()) return false;

  std::sort(old_ids.begin(), old_ids.end());
  old_ids.erase(std::unique(old_ids.begin(), old_ids.end()), old_ids.end());
  // Every "#" that an old id follows gets the prefix after it, then every
  // "url(" that an old id and ")" follow; each place of the value once.
  const ReverseMatcher hashes(old_ids.size(), [&](std::size_t i) { return cat("#", old_ids[i]); });
  const ReverseMatcher urls(old_ids.size(), [&](std::size_t i) { return cat("url(", old_ids[i], ")"); });
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      insert_at_starts(a.value, hashes, "#", prefix);
      insert_at_starts(a.value, urls, "url(", prefix);
    }
  });
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
