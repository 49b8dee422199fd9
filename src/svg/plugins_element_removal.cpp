// The plugins that delete whole elements (with their subtrees) below the root,
// and removeUnsafeLinks, which also deletes unsafe link and style attributes.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pathdata/tokens.h"
#include "svg/element.h"
#include "svg/plugins.h"
#include "svg/unsafe_url.h"

namespace lirk::svg {

namespace {

bool remove_named(XmlElement& root, std::string_view name) {
  return remove_children_by(root, [&](const XmlElement& e) { return e.name == name; });
}

bool has_element_child(const XmlElement& e) {
  return std::any_of(e.children.begin(), e.children.end(), [](const XmlNode& n) { return n.is_element(); });
}

// True when the text and CDATA children of `e` hold nothing but Unicode white
// space. Only asked of elements without element children, whose own children
// are then all of their text content.
bool own_text_blank(const XmlElement& e) {
  for (const XmlNode& n : e.children) {
    const std::string* text = nullptr;
    if (const auto* t = std::get_if<XmlText>(&n.value)) {
      text = &t->text;
    } else if (const auto* cd = std::get_if<XmlCData>(&n.value)) {
      text = &cd->text;
    }
    if (text && !trim_unicode(*text).empty()) return false;
  }
  return true;
}

// Whether `style` may declare `name` as `value`: whether `name` stands in it
// followed by a colon and then `value`, with only white space between (any
// byte from 0x80 counts as possible white space). A declaration's name and
// value stand in the text as they are, so without such a place the style
// does not declare it.
bool may_declare(std::string_view style, std::string_view name, std::string_view value) {
  const auto skip_space = [&](std::size_t i) {
    while (i < style.size()) {
      const auto c = static_cast<unsigned char>(style[i]);
      if (!(c == ' ' || (c >= 0x09 && c <= 0x0D) || c >= 0x80)) break;
      ++i;
    }
    return i;
  };
  for (std::size_t at = style.find(name); at != std::string_view::npos; at = style.find(name, at + 1)) {
    std::size_t i = skip_space(at + name.size());
    if (i == style.size() || style[i] != ':') continue;
    i = skip_space(i + 1);
    if (style.substr(i).starts_with(value)) return true;
  }
  return false;
}

bool is_hidden(const XmlElement& e) {
  // The first attribute of each name counts, as with attr_value.
  const std::string* display = nullptr;
  const std::string* visibility = nullptr;
  const std::string* style = nullptr;
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == "display") {
      if (!display) display = &a.value;
    } else if (a.name == "visibility") {
      if (!visibility) visibility = &a.value;
    } else if (a.name == "style") {
      if (!style) style = &a.value;
    }
  }
  if ((display && *display == "none") || (visibility && *visibility == "hidden")) return true;
  if (!style) return false;
  // Most styles (display:inline among them) are told apart without reading them.
  if (!may_declare(*style, "display", "none") && !may_declare(*style, "visibility", "hidden")) return false;
  const StyleMap declared = parse_style(*style);
  const auto shown = declared.find("display");
  if (shown != declared.end() && shown->second == "none") return true;
  const auto seen = declared.find("visibility");
  return seen != declared.end() && seen->second == "hidden";
}


bool bool_param(const json::JsonValue& params, std::string_view key, bool fallback) {
  const json::JsonValue* v = params.find(key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}

}  // namespace

namespace handlers {

bool remove_metadata(XmlElement& root, const PluginArgs&) { return remove_named(root, "metadata"); }
bool remove_desc(XmlElement& root, const PluginArgs&) { return remove_named(root, "desc"); }
bool remove_title(XmlElement& root, const PluginArgs&) { return remove_named(root, "title"); }
bool remove_script_element(XmlElement& root, const PluginArgs&) { return remove_named(root, "script"); }
bool remove_style_element(XmlElement& root, const PluginArgs&) { return remove_named(root, "style"); }
bool remove_raster_images(XmlElement& root, const PluginArgs&) { return remove_named(root, "image"); }

bool remove_hidden_elems(XmlElement& root, const PluginArgs&) { return remove_children_by(root, is_hidden); }

bool remove_empty_text(XmlElement& root, const PluginArgs&) {
  return remove_children_by(root, [](const XmlElement& parent, const XmlElement& e) {
    if ((e.name != "text" && e.name != "tspan") || has_element_child(e)) return false;
    // Inside text a tspan of white space is a glyph, the space between two words.
    if (e.name == "tspan" && (parent.name == "text" || parent.name == "tspan" || parent.name == "textPath")) {
      return std::none_of(e.children.begin(), e.children.end(), [](const XmlNode& n) {
        const auto* t = std::get_if<XmlText>(&n.value);
        const auto* cd = std::get_if<XmlCData>(&n.value);
        return (t && !t->text.empty()) || (cd && !cd->text.empty());
      });
    }
    return own_text_blank(e);
  });
}

bool remove_editors_ns_elements(XmlElement& root, const PluginArgs&) {
  return remove_children_by(root, [](const XmlElement& e) { return holds_editor_keyword(e.name); });
}

bool remove_elements_by_attr(XmlElement& root, const PluginArgs& args) {
  if (!args.params.is_object()) return false;
  // The entries in ascending byte order of key; of a key given twice the last
  // value counts. Values other than strings are expected as compact JSON.
  std::vector<const json::Member*> members;
  for (const json::Member& m : args.params.as_object()) members.push_back(&m);
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  std::vector<std::pair<std::string_view, std::string>> wanted;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
    const json::JsonValue& v = members[i]->value;
    wanted.emplace_back(members[i]->key, v.is_string() ? v.as_string() : json::to_compact(v));
  }
  return remove_children_by(root, [&](const XmlElement& e) {
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const auto& entry) { return attr_value(e, entry.first) == entry.second; });
  });
}

bool remove_unsafe_links(XmlElement& root, const PluginArgs& args) {
  const bool remove_external = bool_param(args.params, "removeExternal", false);
  const bool allow_data_images = bool_param(args.params, "allowDataImages", true);
  // Without nesting every node is read once. A style element that the
  // budget no longer covers cannot be shown safe, so it goes.
  std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
  bool changed = remove_children_by(root, [&](const XmlElement& e) {
    if (e.name != "style") return false;
    const std::optional<std::string> text = element_text_within(e, budget);
    return !text || is_unsafe_url_text(*text, remove_external, allow_data_images);
  });
  // A style sheet instruction before the root fetches its sheet, and an XSL
  // one runs it: none is safe.
  changed |= root.before && !root.before->empty();
  root.before.reset();
  walk_mut(root, [&](XmlElement& e) {
    const std::size_t before = e.attributes.size();
    std::erase_if(e.attributes, [&](const XmlAttribute& a) {
      // Prefixed names by their local part too: removing for safety errs on
      // the side of removing.
      const std::string_view local = local_name(a.name);
      return (local == "href" || local == "src" || local == "style") &&
             is_unsafe_url_text(a.value, remove_external, allow_data_images);
    });
    changed |= e.attributes.size() != before;
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
