// Style sheet inlining: the rules of the document's style elements are
// copied into the style attributes of the elements their simple selectors
// match.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pathdata/tokens.h"
#include "svg/element.h"
#include "svg/plugins.h"

namespace lirk::svg {

namespace {

struct Rule {
  std::string selector;
  StyleMap declarations;
};

// The text with every closed /* ... */ comment taken out; an unclosed one
// stays as text.
std::string without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("/*", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;  // no later comment can close either
    out.append(text.substr(i, open - i));
    i = close + 2;
  }
  out.append(text.substr(i));
  return out;
}

// Appends the rules of one style sheet.
void read_rules(std::string_view sheet, std::vector<Rule>& rules) {
  const std::string text = without_comments(sheet);
  const std::string_view t(text);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = t.find('{', pos);
    if (open == std::string_view::npos) return;
    const std::size_t close = t.find('}', open + 1);
    if (close == std::string_view::npos) return;
    StyleMap body = parse_style(t.substr(open + 1, close - open - 1));
    if (!body.empty()) {
      const std::string_view selectors = t.substr(pos, open - pos);
      std::size_t from = 0;
      while (true) {
        const std::size_t comma = selectors.find(',', from);
        const std::string_view piece =
            trim_unicode(selectors.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (!piece.empty() && piece.front() != '@') rules.push_back({std::string(piece), body});
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
    }
    pos = close + 1;
  }
}

// The words of a class attribute, split at Unicode white space.
std::vector<std::string_view> class_names(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    if (is_unicode_space(decode_utf8(text, i))) {
      if (at > start) out.push_back(text.substr(start, at - start));
      start = i;
    }
  }
  if (text.size() > start) out.push_back(text.substr(start));
  return out;
}

// Rule positions by what a simple selector asks for, so that an element is
// tested only against the rules that can match it.
class RuleIndex {
 public:
  explicit RuleIndex(const std::vector<Rule>& rules) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const std::string_view s = rules[i].selector;
      if (s.find_first_of(" >+~[:") != std::string_view::npos) continue;
      if (s == "*") {
        universal_.push_back(i);
      } else if (s.front() == '#') {
        by_id_[std::string(s.substr(1))].push_back(i);
      } else if (s.front() == '.') {
        by_class_[std::string(s.substr(1))].push_back(i);
      } else if (const std::size_t dot = s.find('.'); dot != std::string_view::npos) {
        by_tag_class_[pair_key(s.substr(0, dot), s.substr(dot + 1))].push_back(i);
      } else if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
        by_tag_id_[pair_key(s.substr(0, hash), s.substr(hash + 1))].push_back(i);
      } else {
        by_tag_[std::string(s)].push_back(i);
      }
    }
  }

  // The positions of the rules that match the element, ascending.
  void matches(const XmlElement& e, std::vector<std::size_t>& out) const {
    out.assign(universal_.begin(), universal_.end());
    const std::string_view tag = local_name(e.name);
    const std::optional<std::string_view> id = attr_value(e, "id");
    add(by_tag_, std::string(tag), out);
    if (id) {
      add(by_id_, std::string(*id), out);
      add(by_tag_id_, pair_key(tag, *id), out);
    }
    if (!by_class_.empty() || !by_tag_class_.empty()) {
      for (std::string_view c : class_names(attr_value(e, "class").value_or(""))) {
        add(by_class_, std::string(c), out);
        add(by_tag_class_, pair_key(tag, c), out);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  using Map = std::unordered_map<std::string, std::vector<std::size_t>>;

  // Names in a document hold no NUL character, so it joins the two parts.
  static std::string pair_key(std::string_view a, std::string_view b) {
    std::string k(a);
    k += '\0';
    k += b;
    return k;
  }
  static void add(const Map& map, const std::string& key, std::vector<std::size_t>& out) {
    if (map.empty()) return;
    if (auto it = map.find(key); it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }

  std::vector<std::size_t> universal_;
  Map by_id_, by_class_, by_tag_, by_tag_class_, by_tag_id_;
};

bool is_style_element(const XmlElement& e) { return local_name(e.name) == "style"; }

bool inline_style_elements(XmlElement& root, bool remove_style_elements) {
  std::vector<Rule> rules;
  walk_mut(root, [&](XmlElement& e) {
    if (is_style_element(e)) read_rules(element_text(e), rules);
  });

  bool changed = false;
  if (!rules.empty()) {
    const RuleIndex index(rules);
    std::vector<std::size_t> matched;
    walk_mut(root, [&](XmlElement& e) {
      if (is_style_element(e)) return;
      index.matches(e, matched);
      if (matched.empty()) return;
      StyleMap style;
      for (std::size_t i : matched) {
        for (const auto& [name, value] : rules[i].declarations) style[name] = value;
      }
      if (style.empty()) return;
      for (auto& [name, value] : parse_style(attr_value(e, "style"))) style[name] = std::move(value);
      e.set_attr("style", style_text(style));
      changed = true;
    });
  }

  if (remove_style_elements) changed |= remove_children_by(root, is_style_element);
  return changed;
}

}  // namespace

namespace handlers {

bool inline_styles(XmlElement& root, const PluginArgs& args) {
  bool remove = false;
  if (args.params.is_object()) {
    if (const json::JsonValue* v = args.params.find("removeStyleElement"); v && v->is_bool()) remove = v->as_bool();
  }
  return inline_style_elements(root, remove);
}

}  // namespace handlers
}  // namespace lirk::svg
