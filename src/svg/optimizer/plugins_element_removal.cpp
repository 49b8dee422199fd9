// The plugins that delete whole elements (with their subtrees) below the root,
// and removeUnsafeLinks, which also deletes unsafe link and style attributes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/facts/attribute_names.h"
#include "svg/facts/references.h"
#include "svg/facts/unsafe_url.h"
#include "svg/optimizer/options.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

bool remove_kind(XmlElement& root, ElementKind kind) {
  return remove_children_by(root, [&](const XmlElement& e) { return e.is(kind); });
}

// Removes the elements of `kind`, which draw nothing, unless a style sheet
// may select an element by its place among its siblings (:first-child,
// :empty, "+"): then taking one away could change what a selector matches,
// and they all stay. The sheets are asked at the first such element, before
// anything has gone.
bool remove_undrawn_kind(XmlElement& root, ElementKind kind) {
  std::optional<bool> places_kept;
  return remove_children_by(root, [&](const XmlElement& e) {
    if (!e.is(kind)) return false;
    if (!places_kept) places_kept = !sheets_select_by_place(root, SelectorPlace::siblings);
    return *places_kept;
  });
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

// What an element says of its own display and visibility (own_hiding).
enum HidingBits : std::uint8_t {
  kDisplayNone = 1,       // display is none
  kVisibilityHidden = 2,  // visibility is hidden
  kVisibilityShown = 4,   // visibility is given a value that may show the element
};

// Whether a visibility value may show what it applies to: any value but
// hidden, collapse and those that take the parent's (ASCII case ignored).
bool visibility_may_show(std::string_view value) {
  const std::string_view v = trim_unicode(value);
  return !folds_to(v, "hidden") && !folds_to(v, "collapse") && !folds_to(v, "inherit") && !folds_to(v, "unset") &&
         !folds_to(v, "revert");
}

// Whether an element may hide itself, told without reading its style
// unless the style may declare display none or visibility hidden.
bool may_hide(const XmlElement& e) {
  const std::optional<std::string_view> style = attr_value(e, "style");
  return attr_value(e, "display") == "none" || attr_value(e, "visibility") == "hidden" ||
         (style && (may_declare(*style, "display", "none") || may_declare(*style, "visibility", "hidden")));
}

// The HidingBits of an element: display and visibility each as its style
// attribute declares it, else as its attribute of that name says (the first
// one, as with attr_value), since a declaration outranks an attribute.
std::uint8_t own_hiding(const XmlElement& e) {
  std::optional<std::string_view> display, visibility, style;
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == "display") {
      if (!display) display = a.value;
    } else if (a.name == "visibility") {
      if (!visibility) visibility = a.value;
    } else if (a.name == "style") {
      if (!style) style = a.value;
    }
  }
  // A declaration's name stands in the style text as it is: most styles
  // (fills and strokes) are told apart without reading them.
  const bool styles_display = style && style->find("display") != std::string_view::npos;
  const bool styles_visibility = style && style->find("visibility") != std::string_view::npos;
  StyleMap declared;
  if (styles_display || styles_visibility) declared = parse_style(style);
  if (const auto it = declared.find("display"); it != declared.end()) display = it->second;
  if (const auto it = declared.find("visibility"); it != declared.end()) visibility = it->second;
  std::uint8_t bits = 0;
  if (display == "none") bits |= kDisplayNone;
  if (visibility == "hidden") {
    bits |= kVisibilityHidden;
  } else if (visibility && visibility_may_show(*visibility)) {
    bits |= kVisibilityShown;
  }
  return bits;
}

// The places (pre-order indices) of the elements that refer to one id; a
// reference from a style sheet counts as made at the root (place 0).
struct ReferenceSpan {
  std::size_t first = SIZE_MAX;
  std::size_t last = 0;
  void add(const ReferenceSpan& other) {
    first = std::min(first, other.first);
    last = std::max(last, other.last);
  }
};

bool has_href_reference(const XmlElement& e) {
  bool any = false;
  for_each_href_id(e, [&](std::string_view) { any = true; });
  return any;
}

bool bool_param(const json::JsonValue& params, std::string_view key, bool fallback) {
  const json::JsonValue* v = params.find(key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}

// Whether some element below the root hides itself (most documents hide nothing).
bool hides_anything(XmlElement& root) {
  bool any_hidden = false;
  walk_mut(root, [&](XmlElement& e) {
    any_hidden = any_hidden || (&e != &root && may_hide(e) && (own_hiding(e) & (kDisplayNone | kVisibilityHidden)));
  });
  return any_hidden;
}

// What removeHiddenElems reads of the tree before it removes anything.
struct HidingFacts {
  // The ids referred to, with the places (pre-order) that refer to each.
  IdReferences referred;
  // What each element says of itself (own_hiding), by its place in pre-order.
  std::vector<std::uint8_t> hiding;
  bool any_shown = false;  // some element sets visibility back

  explicit HidingFacts(XmlElement& root) : referred(root, kFromAnywhere) {
    walk_mut(root, [&](XmlElement& e) {
      hiding.push_back(own_hiding(e));
      any_shown = any_shown || (hiding.back() & kVisibilityShown);
    });
  }
};

// Removes the hidden elements that nothing outside them refers to and that
// hold nothing that acts wherever it stands (a style sheet styles the whole
// document from inside a hidden group, a script runs), from the leaves up,
// each element judged on the tree as it came: its subtree is places [in, the
// last place given out]. Visibility is inherited and may be set back below,
// also in what a use below draws. Whether anything went.
bool remove_hidden_subtrees(XmlElement& root, const HidingFacts& facts, bool display_hides, bool visibility_hides) {
  struct Frame {
    XmlElement* e;
    std::size_t next;
    std::size_t in;
    std::size_t doomed_from;  // its children to remove: doomed[doomed_from, end) once it is done
    ReferenceSpan span{};     // of the ids held in its subtree
    bool shown_below = false;
    bool href_below = false;
    bool acts_below = false;  // it or an element below acts wherever it stands
  };
  std::vector<XmlElement*> doomed;
  bool changed = false;
  std::size_t place = 0;
  InlineStack<Frame> stack{{.e = &root, .next = 0, .in = place++, .doomed_from = 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.e->children.size()) {
      if (XmlElement* c = f.e->children[f.next++].element()) {
        stack.push_back({.e = c, .next = 0, .in = place++, .doomed_from = doomed.size()});
      }
      continue;
    }
    Frame done = f;
    stack.pop_back();
    XmlElement& e = *done.e;
    if (doomed.size() > done.doomed_from) {
      // In child order, as they were judged.
      std::size_t next = done.doomed_from;
      std::erase_if(e.children, [&](XmlNode& n) {
        if (next == doomed.size() || n.element() != doomed[next]) return false;
        ++next;
        return true;
      });
      doomed.resize(done.doomed_from);
      changed = true;
    }
    if (stack.empty()) break;  // the root is never removed
    Frame& parent = stack.back();
    if (const std::optional<std::string_view> id = attr_value(e, "id")) {
      if (const auto at = facts.referred.places(*id)) done.span.add({at->first, at->last});
    }
    const bool href = done.href_below || has_href_reference(e);
    const bool acts = done.acts_below || e.has(kActsAnywhere);
    const std::uint8_t bits = facts.hiding[done.in];
    const bool referred_from_outside = done.span.first < done.in || done.span.last >= place;
    if (!referred_from_outside && !acts && !parent.e->has(kDrawsOneChild) &&
        ((display_hides && (bits & kDisplayNone)) ||
         (visibility_hides && (bits & kVisibilityHidden) && !done.shown_below && !(facts.any_shown && href)))) {
      doomed.push_back(&e);
    }
    parent.span.add(done.span);
    parent.shown_below = parent.shown_below || done.shown_below || (bits & kVisibilityShown);
    parent.href_below = parent.href_below || href;
    parent.acts_below = parent.acts_below || acts;
  }
  return changed;
}

}  // namespace

namespace handlers {

bool remove_metadata(XmlElement& root, const PluginArgs&) { return remove_undrawn_kind(root, ElementKind::kMetadata); }
bool remove_desc(XmlElement& root, const PluginArgs&) { return remove_undrawn_kind(root, ElementKind::kDesc); }
bool remove_title(XmlElement& root, const PluginArgs&) { return remove_undrawn_kind(root, ElementKind::kTitle); }
// Scripts go whatever the sheets say: the sanitizer removes them for safety.
bool remove_script_element(XmlElement& root, const PluginArgs&) { return remove_kind(root, ElementKind::kScript); }
bool remove_style_element(XmlElement& root, const PluginArgs&) { return remove_kind(root, ElementKind::kStyle); }
bool remove_raster_images(XmlElement& root, const PluginArgs&) { return remove_kind(root, ElementKind::kImage); }

bool remove_hidden_elems(XmlElement& root, const PluginArgs&) {
  if (!hides_anything(root)) return false;
  // A rule of a style sheet outranks an attribute (and, marked important, a
  // declaration): where a sheet may show what an element hides, the element
  // stays. Removing an element moves its later siblings up, which a sheet
  // that selects by place would notice.
  const std::optional<std::string> sheets = style_sheets_text(root);
  if (!sheets || sheet_may_select_by_place(*sheets, SelectorPlace::siblings)) return false;
  const bool display_hides = !sheet_may_declare(*sheets, "display", value_not_none);
  const bool visibility_hides = !sheet_may_declare(*sheets, "visibility", visibility_may_show);
  if (!display_hides && !visibility_hides) return false;
  // Whatever is referred to is drawn, or used, whatever its ancestors'
  // display and visibility (a use target, a gradient, a marker, a path that
  // text runs along): a hidden element that holds something referred to from
  // outside it stays.
  const HidingFacts facts(root);
  return remove_hidden_subtrees(root, facts, display_hides, visibility_hides);
}

bool remove_empty_text(XmlElement& root, const PluginArgs&) {
  const auto empty = [](const XmlElement& parent, const XmlElement& e) {
    if (!(e.is(ElementKind::kText) || e.is(ElementKind::kTspan)) || has_element_child(e)) return false;
    // Inside text a tspan of white space is a glyph, the space between two words.
    if (e.is(ElementKind::kTspan) && parent.has(kTextContent)) {
      return std::none_of(e.children.begin(), e.children.end(), [](const XmlNode& n) {
        const auto* t = std::get_if<XmlText>(&n.value);
        const auto* cd = std::get_if<XmlCData>(&n.value);
        return (t && !t->text.empty()) || (cd && !cd->text.empty());
      });
    }
    return own_text_blank(e);
  };
  bool any = false;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlNode& n : e.children) {
      const XmlElement* c = n.element();
      any = any || (c && empty(e, *c));
    }
  });
  // Removing an element moves its later siblings up, which a sheet that
  // selects by place would notice.
  if (!any || sheets_select_by_place(root, SelectorPlace::siblings)) return false;
  return remove_children_by(root, [&](const XmlElement& parent, const XmlElement& e) {
    return !parent.has(kDrawsOneChild) && empty(parent, e);
  });
}

bool remove_editors_ns_elements(XmlElement& root, const PluginArgs&) {
  return remove_children_by(root, [](const XmlElement& e) { return holds_editor_keyword(e.name); });
}

bool remove_elements_by_attr(XmlElement& root, const PluginArgs& args) {
  if (!args.params.is_object()) return false;
  const auto wanted = attribute_params(args.params);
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
  std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
  bool changed = remove_children_by(root, [&](const XmlElement& e) {
    if (!e.is(ElementKind::kStyle)) return false;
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
