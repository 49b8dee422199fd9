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

// The most a document may gain from inlining, counted as one unit per rule
// applied to an element plus the bytes of the rule's declarations. Beyond it
// the document is left as it was (style elements included), so that a small
// sheet of universal rules over many elements cannot take unbounded time or
// memory.
constexpr std::size_t kMaxInlineWork = std::size_t(1) << 24;

// A selector and the body it came with; the pieces of one selector list
// share their body.
struct Rule {
  std::string selector;
  std::size_t body = 0;
};

struct Sheet {
  std::vector<StyleMap> bodies;
  std::vector<std::size_t> body_cost;  // 1 + the bytes of the declarations
  std::vector<Rule> rules;             // in reading order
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

// Appends the rules of one style element's text.
void read_rules(std::string_view style_text_in, Sheet& sheet) {
  const std::string text = without_comments(style_text_in);
  const std::string_view t(text);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = t.find('{', pos);
    if (open == std::string_view::npos) return;
    const std::size_t close = t.find('}', open + 1);
    if (close == std::string_view::npos) return;
    StyleMap body = parse_style(t.substr(open + 1, close - open - 1));
    if (!body.empty()) {
      const std::size_t index = sheet.bodies.size();
      std::size_t cost = 1;
      for (const auto& [name, value] : body) cost += name.size() + value.size() + 2;
      sheet.bodies.push_back(std::move(body));
      sheet.body_cost.push_back(cost);
      const std::string_view selectors = t.substr(pos, open - pos);
      std::size_t from = 0;
      while (true) {
        const std::size_t comma = selectors.find(',', from);
        const std::string_view piece =
            trim_unicode(selectors.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (!piece.empty() && piece.front() != '@') sheet.rules.push_back({std::string(piece), index});
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
    }
    pos = close + 1;
  }
}

// The distinct words of a class attribute, split at Unicode white space.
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
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The rules that ask for one thing (a tag, an id, a class, ...), in reading
// order, with the work of applying all of them.
struct Bucket {
  std::vector<std::size_t> rules;
  std::size_t cost = 0;
};

// Rule positions by what a simple selector asks for, so that an element is
// tested only against the rules that can match it. Each rule is in at most
// one bucket, and an element reaches each bucket at most once.
class RuleIndex {
 public:
  explicit RuleIndex(const Sheet& sheet) {
    for (std::size_t i = 0; i < sheet.rules.size(); ++i) {
      const std::string_view s = sheet.rules[i].selector;
      if (s.find_first_of(" >+~[:") != std::string_view::npos) continue;
      Bucket* b;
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

  // The buckets whose rules match the element.
  void buckets(const XmlElement& e, std::vector<const Bucket*>& out) const {
    out.clear();
    if (!universal_.rules.empty()) out.push_back(&universal_);
    const std::string_view tag = local_name(e.name);
    add(by_tag_, std::string(tag), out);
    if (const std::optional<std::string_view> id = attr_value(e, "id")) {
      add(by_id_, std::string(*id), out);
      add(by_tag_id_, pair_key(tag, *id), out);
    }
    if (!by_class_.empty() || !by_tag_class_.empty()) {
      for (std::string_view c : class_names(attr_value(e, "class").value_or(""))) {
        add(by_class_, std::string(c), out);
        add(by_tag_class_, pair_key(tag, c), out);
      }
    }
  }

 private:
  using Map = std::unordered_map<std::string, Bucket>;

  // Names in a document hold no NUL character, so it joins the two parts.
  static std::string pair_key(std::string_view a, std::string_view b) {
    std::string k(a);
    k += '\0';
    k += b;
    return k;
  }
  static void add(const Map& map, const std::string& key, std::vector<const Bucket*>& out) {
    if (map.empty()) return;
    if (auto it = map.find(key); it != map.end()) out.push_back(&it->second);
  }

  Bucket universal_;
  Map by_id_, by_class_, by_tag_, by_tag_class_, by_tag_id_;
};

bool is_style_element(const XmlElement& e) { return local_name(e.name) == "style"; }

bool inline_style_elements(XmlElement& root, bool remove_style_elements) {
  std::size_t style_elements = 0;
  walk_mut(root, [&](XmlElement& e) { style_elements += is_style_element(e); });
  if (style_elements == 0) return false;

  // Beyond the budget the document is left as it was.
  std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
  bool read_all = true;
  Sheet sheet;
  walk_mut(root, [&](XmlElement& e) {
    if (!read_all || !is_style_element(e)) return;
    if (const std::optional<std::string> text = element_text_within(e, budget)) {
      read_rules(*text, sheet);
    } else {
      read_all = false;
    }
  });
  if (!read_all) return false;

  bool changed = false;
  if (!sheet.rules.empty()) {
    const RuleIndex index(sheet);
    std::vector<const Bucket*> found;
    // The work is known before any is done.
    std::size_t work = 0;
    walk_mut(root, [&](XmlElement& e) {
      if (work > kMaxInlineWork || is_style_element(e)) return;
      index.buckets(e, found);
      for (const Bucket* b : found) work += b->cost;
    });
    if (work > kMaxInlineWork) return false;

    std::vector<std::size_t> matched;
    walk_mut(root, [&](XmlElement& e) {
      if (is_style_element(e)) return;
      index.buckets(e, found);
      if (found.empty()) return;
      matched.clear();
      for (const Bucket* b : found) matched.insert(matched.end(), b->rules.begin(), b->rules.end());
      if (found.size() > 1) std::sort(matched.begin(), matched.end());  // reading order
      StyleMap style;
      for (std::size_t i : matched) {
        for (const auto& [name, value] : sheet.bodies[sheet.rules[i].body]) style[name] = value;
      }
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
