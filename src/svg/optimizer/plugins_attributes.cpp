// The plugins that delete attributes, or put them in a fixed order, element
// by element over the whole tree (one pass each). An action looks only at the
// element's own attributes, but for removeUselessStrokeAndFill on an element
// with element children, which also asks what they paint with; where it
// removes several, it decides on all of them before removing any.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/inline_stack.h"
#include "base/unicode.h"
#include "svg/css/cascade.h"
#include "svg/css/sheets.h"
#include "svg/facts/attribute_names.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// Removes the attributes of `e` that pass `test`; true when one went.
template <class Test>
bool erase_attributes(XmlElement& e, Test&& test) {
  const std::size_t before = e.attributes.size();
  std::erase_if(e.attributes, test);
  return e.attributes.size() != before;
}

// Runs `test` over every attribute of every element, removing those it passes.
template <class Test>
bool erase_attributes_everywhere(XmlElement& root, Test&& test) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) { changed |= erase_attributes(e, test); });
  return changed;
}

// Removes the attribute `name` of `e`; true when it went.
bool remove_named(XmlElement& e, std::string_view name) {
  return erase_attributes(e, [&](const XmlAttribute& a) { return a.name == name; });
}

// The values of the attributes `a` and `b`, as attr_value gives them, found
// in one pass. The views die with the next change to the element's attributes.
struct FirstValues {
  std::optional<std::string_view> a;
  std::optional<std::string_view> b;
};
FirstValues first_values(const XmlElement& e, std::string_view a, std::string_view b) {
  FirstValues out;
  for (const XmlAttribute& attr : e.attributes) {
    if (!out.a && attr.name == a) {
      out.a = attr.value;
    } else if (!out.b && attr.name == b) {
      out.b = attr.value;
    }
    if (out.a && out.b) break;
  }
  return out;
}

// Whether the code point at value[i] is Unicode white space; advances i.
// ASCII (tab to carriage return, and the space) is told without a call.
inline bool space_at(std::string_view value, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(value[i]);
  if (byte < 0x80) {
    ++i;
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
  }
  return is_unicode_space(decode_utf8(value, i));
}

// The first place at or after `i` whose byte may be white space or part of
// it (below "!" or from 0x80 on); the size when there is none.
std::size_t next_maybe_space(std::string_view value, std::size_t i) {
  for (; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c <= ' ' || c >= 0x80) return i;
  }
  return value.size();
}

// The words of `value` (split at runs of Unicode white space) joined by
// single spaces; none when that is the value itself.
std::optional<std::string> collapse_spaces(std::string_view value) {
  // Most values are clean: no white space at the ends, and only single plain
  // spaces between words (path data, numbers, names). Those are found
  // without building anything, by a pass over their bytes.
  std::size_t i = 0;
  {
    bool after_space = true;  // the start counts as after a space
#if defined(__SSE2__)
    // Sixteen bytes at once while they hold no control or non-ASCII byte
    // and no space after a space. The SSE2 scan takes 2.5% fewer
    // instructions of optimize_svg with the default preset over Tango and a
    // quarter of Breeze than the byte loop alone, and 11.0% fewer over the
    // twelve largest icon files of /usr/share/icons, of 1 to 1.5 MB
    // (callgrind, one pass).
    for (; i + 16 <= value.size(); i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + i));
      const __m128i space = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(space));
      // As signed bytes, those from 0x80 on are below "!" too.
      const __m128i below = _mm_cmplt_epi8(block, _mm_set1_epi8('!'));
      const auto odd = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(space, below)));
      if (odd != 0 || (spaces & ((spaces << 1) | unsigned{after_space})) != 0) break;
      after_space = (spaces >> 15) != 0;
    }
#endif
    for (; i < value.size(); ++i) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c > ' ' && c < 0x80) {
        after_space = false;
      } else if (c == ' ' && !after_space) {
        after_space = true;
      } else {
        break;  // other bytes, and spaces in a row, are weighed below
      }
    }
    if (i == value.size() && !(after_space && !value.empty())) return std::nullopt;
    // From the start of the run of spaces that the clean part ends in.
    if (i > 0 && value[i - 1] == ' ') --i;
  }
  // The rest is the value with edits at its runs of white space: each run
  // between words that is not one plain space becomes one, and those at the
  // ends go. The text between the edits is copied as it stands.
  std::string out;
  std::size_t copied = 0;  // the value before this place is in `out`
  bool edited = false;
  while (true) {
    const std::size_t start = next_maybe_space(value, i);
    if (start == value.size()) break;
    std::size_t end = start;
    if (!space_at(value, end)) {  // a byte of a word
      i = end;
      continue;
    }
    bool plain = value[start] == ' ';
    for (std::size_t next = end; next < value.size() && space_at(value, next); next = end) {
      end = next;
      plain = false;
    }
    const bool at_ends = start == 0 || end == value.size();
    i = end;
    if (plain && !at_ends) continue;
    out.append(value, copied, start - copied);
    if (!at_ends) out += ' ';
    copied = end;
    edited = true;
  }
  if (!edited) return std::nullopt;
  out.append(value, copied);
  return out;
}

// The patterns of removeAttrs: the first of attrs, attributes and name present decides.
std::vector<std::string_view> attr_patterns(const json::JsonValue& params) {
  std::vector<std::string_view> out;
  if (!params.is_object()) return out;
  const json::JsonValue* source = nullptr;
  for (std::string_view key : {"attrs", "attributes", "name"}) {
    if ((source = params.find(key))) break;
  }
  if (!source) return out;
  if (source->is_string()) {
    out.push_back(source->as_string());
  } else if (source->is_array()) {
    for (const json::JsonValue& v : source->as_array()) {
      if (v.is_string()) out.push_back(v.as_string());
    }
  }
  return out;
}

bool pattern_matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == name) return true;
  if (!pattern.empty() && pattern.back() == '*') return name.starts_with(pattern.substr(0, pattern.size() - 1));
  if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
    return name.find(pattern.substr(1, pattern.size() - 2)) != std::string_view::npos;
  }
  return false;
}

// The stroke details that removeUselessStrokeAndFill removes where the
// stroke is none (kStrokeDetail).
bool is_stroke_detail(std::string_view name) { return name_has_trait(name, kStrokeDetail); }

bool has_stroke_detail(const XmlElement& e) {
  return std::any_of(e.attributes.begin(), e.attributes.end(),
                     [](const XmlAttribute& a) { return is_stroke_detail(a.name); });
}

// Whether what an element gives itself passes down to what it holds: of the
// stroke details, where one of them is inherited; fill-opacity, where it is.
constexpr bool kStrokeDetailsPassDown = [] {
  bool any = false;
  for_each_attribute_with(kStrokeDetail, [&](AttributeId id) { any = any || has_trait(id, kInherited); });
  return any;
}();
constexpr bool kFillOpacityPassesDown = has_trait(AttributeId::kFillOpacity, kInherited);

// What an element paints with, or makes something else paint with, by what
// it gives itself: a stroke or a fill other than none (its style attribute,
// else its attribute); both for a use, whose target inherits from it.
enum : std::uint8_t { kPaintsStroke = 1, kPaintsFill = 2 };
std::uint8_t own_paint(const XmlElement& e) {
  if (e.is(ElementKind::kUse)) return kPaintsStroke | kPaintsFill;
  std::uint8_t bits = 0;
  if (const std::optional<std::string> v = own_property(e, "stroke"); v && value_not_none(*v)) bits |= kPaintsStroke;
  if (const std::optional<std::string> v = own_property(e, "fill"); v && value_not_none(*v)) bits |= kPaintsFill;
  return bits;
}

}  // namespace

namespace handlers {

bool cleanup_attrs(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (std::optional<std::string> cleaned = collapse_spaces(a.value)) {
        a.value = std::move(*cleaned);
        changed = true;
      }
    }
  });
  return changed;
}

bool remove_empty_attrs(XmlElement& root, const PluginArgs&) {
  return erase_attributes_everywhere(root, [](const XmlAttribute& a) { return a.value.empty(); });
}

bool remove_attrs(XmlElement& root, const PluginArgs& args) {
  const std::vector<std::string_view> patterns = attr_patterns(args.params);
  if (patterns.empty()) return false;
  return erase_attributes_everywhere(root, [&](const XmlAttribute& a) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](std::string_view p) { return pattern_matches(p, a.name); });
  });
}

bool remove_event_attributes(XmlElement& root, const PluginArgs&) {
  // The local part of a prefixed name is tested too: what only removes
  // attributes for safety errs on the side of removing.
  return erase_attributes_everywhere(root, [](const XmlAttribute& a) { return is_event_attribute(a.name); });
}

bool remove_xlink(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    std::vector<std::string> keys;
    for (const XmlAttribute& a : e.attributes) {
      if (a.name.find("xlink") != std::string::npos) keys.push_back(a.name);
    }
    for (const std::string& key : keys) {
      const std::string* value = e.attr(key);
      if (!value) continue;
      // A key holding "xlink" is never href itself, so any href keeps it from
      // becoming one.
      const bool other_href = e.attr("href") != nullptr;
      if (has_plain_local_name(key, "href") && !other_href) e.attributes.push_back({"href", *value});
      e.erase_attr(key);
      changed = true;
    }
  });
  return changed;
}

bool remove_unknowns_and_defaults(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    const FirstValues first = first_values(e, "version", "type");
    const bool version = first.a == "1.1";
    const bool type = first.b == "text/css";
    if (version) changed |= remove_named(e, "version");
    if (type) changed |= remove_named(e, "type");
  });
  return changed;
}

bool remove_non_inheritable_group_attrs(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    if (!e.is(ElementKind::kG)) return;
    changed |= erase_attributes(e,
                                [](const XmlAttribute& a) { return name_has_trait(a.name, kNonInheritableGroupAttr); });
  });
  return changed;
}

bool remove_useless_stroke_and_fill(XmlElement& root, const PluginArgs&) {
  // An element's own attributes say what may go: the stroke details when its
  // stroke is none, fill-opacity when its fill is none and it has no stroke.
  // On an element without element children that is all. An element with
  // some hands the details down to what it holds, as far as the attribute
  // table says they are inherited (all of them are), and there they go only
  // where nothing can paint with them: no descendant gives itself a stroke
  // (or a fill) other than none, by attribute or style attribute, nor is a
  // use (whose target inherits from it); the element's own style attribute
  // sets none either; and no style sheet may set one anywhere. The walk
  // works from the leaves up, each element told what its subtree paints;
  // the style attributes below are read only under an element that asks.
  struct Frame {
    XmlElement* e;
    std::size_t next;
    bool stroke_details;  // what the element's own attributes let go
    bool fill_opacity;
    bool asked;                // below an element that asks what its subtree paints
    std::uint8_t painted = 0;  // what the descendants paint with
  };
  const auto make_frame = [](XmlElement& e, bool asked) {
    const FirstValues first = first_values(e, "stroke", "fill");
    const bool stroke_details = first.a == "none" && has_stroke_detail(e);
    const bool fill_opacity = first.b == "none" && !first.a && attr_value(e, "fill-opacity");
    return Frame{.e = &e, .next = 0, .stroke_details = stroke_details, .fill_opacity = fill_opacity, .asked = asked};
  };
  // Whether the details the element's attributes let go pass down to what it
  // holds, which may then paint with them.
  const auto hands_down = [](const Frame& f) {
    return (f.stroke_details && kStrokeDetailsPassDown) || (f.fill_opacity && kFillOpacityPassesDown);
  };
  // What the style sheets may paint with, read when first asked.
  std::optional<std::uint8_t> sheets_paint;
  bool changed = false;
  InlineStack<Frame> stack{make_frame(root, false)};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.e->children.size()) {
      if (XmlElement* c = f.e->children[f.next++].element()) {
        const bool asked = f.asked || hands_down(f);
        stack.push_back(make_frame(*c, asked));
      }
      continue;
    }
    const Frame done = f;
    stack.pop_back();
    XmlElement& e = *done.e;
    const bool asks = hands_down(done) && has_element_child(e);
    const std::uint8_t own = done.asked || asks ? own_paint(e) : 0;
    if (!stack.empty()) stack.back().painted |= own | done.painted;
    std::uint8_t kept = 0;
    if (asks) {
      if (!sheets_paint) {
        const std::optional<std::string> sheets = style_sheets_text(root);
        sheets_paint = static_cast<std::uint8_t>(
            (!sheets || sheet_may_declare(*sheets, "stroke", value_not_none) ? kPaintsStroke : 0) |
            (!sheets || sheet_may_declare(*sheets, "fill", value_not_none) ? kPaintsFill : 0));
      }
      kept = own | done.painted | *sheets_paint;
    }
    if (done.stroke_details && !(kept & kPaintsStroke)) {
      changed |= erase_attributes(e, [](const XmlAttribute& a) { return is_stroke_detail(a.name); });
    }
    if (done.fill_opacity && !(kept & kPaintsFill)) changed |= remove_named(e, "fill-opacity");
  }
  return changed;
}

bool cleanup_enable_background(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) { changed |= remove_named(e, "enable-background"); });
  return changed;
}

bool remove_editors_ns_attributes(XmlElement& root, const PluginArgs&) {
  // The declarations of editor prefixes (xmlns:inkscape holds the keyword as
  // an attribute name would) are left out by the writer, once nothing in the
  // tree uses them any more: the attributes that did go here, as their names
  // hold the prefix, while an element such as sodipodi:namedview may stay.
  return erase_attributes_everywhere(
      root, [&](const XmlAttribute& a) { return a.name.starts_with("data-") || holds_editor_keyword(a.name); });
}

bool sort_attrs(XmlElement& root, const PluginArgs&) {
  // d first, the rest in ascending byte order of local name (a prefixed one
  // by the part after its prefix: inkscape:label among the names that begin
  // with l); ties keep their order. The keys are taken once per attribute and
  // sorted in place of the attributes; then each attribute that changes place
  // moves once, cycle by cycle of the order found. The key buffer is reused.
  struct Key {
    bool is_d;
    std::string_view local;
    std::size_t index;
  };
  const auto before = [](const Key& a, const Key& b) {
    if (a.is_d != b.is_d) return a.is_d;
    // The first bytes tell most names apart without the library compare.
    if (!a.local.empty() && !b.local.empty() && a.local[0] != b.local[0]) {
      return static_cast<unsigned char>(a.local[0]) < static_cast<unsigned char>(b.local[0]);
    }
    return a.local < b.local;
  };
  std::vector<Key> keys;
  keys.reserve(16);  // most elements have fewer attributes: one allocation
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    keys.clear();
    for (std::size_t i = 0; i < e.attributes.size(); ++i) {
      const std::string_view name = e.attributes[i].name;
      keys.push_back({name == "d", local_name(name), i});
    }
    if (std::is_sorted(keys.begin(), keys.end(), before)) return;
    if (keys.size() <= 16) {  // insertion, stable, without the library sort's buffer
      for (std::size_t i = 1; i < keys.size(); ++i) {
        const Key k = keys[i];
        std::size_t j = i;
        for (; j > 0 && before(k, keys[j - 1]); --j) keys[j] = keys[j - 1];
        keys[j] = k;
      }
    } else {
      std::stable_sort(keys.begin(), keys.end(), before);
    }
    // Place k takes the attribute keys[k].index; a place done is marked by
    // its key naming itself.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].index == k) continue;
      XmlAttribute held = std::move(e.attributes[k]);
      for (std::size_t j = k;;) {
        const std::size_t from = keys[j].index;
        keys[j].index = j;
        if (from == k) {
          e.attributes[j] = std::move(held);
          break;
        }
        e.attributes[j] = std::move(e.attributes[from]);
        j = from;
      }
    }
    changed = true;
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
