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
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Finds which of a set of ids stand at given places of a text, in time
// independent of how many ids there are: the ids are grouped by length and
// looked up by a polynomial hash of the text at each place, every hit checked
// byte for byte.
class IdMatcher {
 public:
  explicit IdMatcher(std::vector<std::string_view> ids) : ids_(std::move(ids)) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      const std::string_view id = ids_[i];
      auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.length == id.size(); });
      if (it == groups_.end()) {
        groups_.push_back({id.size(), {}});
        it = groups_.end() - 1;
      }
      it->by_hash[hash_of(id)].push_back(i);
    }
  }

  // Prepares the prefix hashes of `text`, which must outlive the queries.
  void set_text(std::string_view text) {
    text_ = text;
    prefix_.assign(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) prefix_[i + 1] = step(prefix_[i], text[i]);
    if (power_.empty()) power_.push_back(1);
    while (power_.size() <= text.size()) power_.push_back(mul(power_.back(), kBase));
  }

  // Calls `hit(index)` for every id that the text holds at `pos`, followed by
  // `close` when that is not zero; stops early when `hit` returns true.
  template <class F>
  void matches_at(std::size_t pos, char close, F&& hit) const {
    for (const Group& g : groups_) {
      const std::size_t need = g.length + (close ? 1 : 0);
      if (pos > text_.size() || text_.size() - pos < need) continue;
      if (close && text_[pos + g.length] != close) continue;
      const auto found = g.by_hash.find(range_hash(pos, g.length));
      if (found == g.by_hash.end()) continue;
      for (std::size_t i : found->second) {
        if (text_.compare(pos, g.length, ids_[i]) == 0 && hit(i)) return;
      }
    }
  }

  bool any_at(std::size_t pos, char close = 0) const {
    bool any = false;
    matches_at(pos, close, [&](std::size_t) { return any = true; });
    return any;
  }

 private:
  static constexpr std::uint64_t kMod = (std::uint64_t(1) << 61) - 1;
  static constexpr std::uint64_t kBase = 1000003;
  static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    std::uint64_t r = static_cast<std::uint64_t>(p & kMod) + static_cast<std::uint64_t>(p >> 61);
    return r >= kMod ? r - kMod : r;
  }
  static std::uint64_t step(std::uint64_t h, char c) {
    std::uint64_t r = mul(h, kBase) + static_cast<unsigned char>(c) + 1;
    return r >= kMod ? r - kMod : r;
  }
  static std::uint64_t hash_of(std::string_view s) {
    std::uint64_t h = 0;
    for (char c : s) h = step(h, c);
    return h;
  }
  std::uint64_t range_hash(std::size_t pos, std::size_t len) const {
    const std::uint64_t sub = mul(prefix_[pos], power_[len]);
    const std::uint64_t h = prefix_[pos + len];
    return h >= sub ? h - sub : h + kMod - sub;
  }

  struct Group {
    std::size_t length;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash;
  };
  std::vector<std::string_view> ids_;
  std::vector<Group> groups_;
  std::string_view text_;
  std::vector<std::uint64_t> prefix_;
  std::vector<std::uint64_t> power_;
};

// Inserts `prefix` after every "#" that an id of `ids` follows, then after
// every "url(" that an id and ")" follow. Each place of the original value
// gets the prefix at most once. Returns whether anything was inserted.
bool prefix_references(std::string& value, IdMatcher& ids, std::string_view prefix) {
  bool changed = false;
  auto pass = [&](std::string_view opener, char close) {
    if (value.find(opener) == std::string::npos) return;
    ids.set_text(value);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = value.find(opener); at != std::string::npos; at = value.find(opener, at + 1)) {
      const std::size_t after = at + opener.size();
      if (!ids.any_at(after, close)) continue;
      out.append(value, copied, after - copied);
      out += prefix;
      copied = after;
    }
    if (copied == 0) return;
    out.append(value, copied, std::string::npos);
    value = std::move(out);
    changed = true;
  };
  pass("#", 0);
  pass("url(", ')');
  return changed;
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

  std::vector<bool> referenced(ids.size(), false);
  std::size_t left = ids.size();
  {
    IdMatcher matcher(ids);
    matcher.set_text(text);
    for (std::size_t at = text.find('#'); at != std::string::npos && left > 0; at = text.find('#', at + 1)) {
      matcher.matches_at(at + 1, 0, [&](std::size_t i) {
        if (!referenced[i]) {
          referenced[i] = true;
          --left;
        }
        return false;
      });
    }
  }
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
  IdMatcher matcher(std::vector<std::string_view>(old_ids.begin(), old_ids.end()));
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) prefix_references(a.value, matcher, prefix);
  });
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
