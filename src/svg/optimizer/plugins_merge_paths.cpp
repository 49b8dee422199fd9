// mergePaths: joining the runs of alike sibling paths whose drawing stays
// the same when they are one path, with the box reader that tells whether
// two paths can overlap.
#include "svg/optimizer/plugins_merge_paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/number.h"
#include "base/unicode.h"
#include "pathdata/path.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/facts/css_lexer.h"
#include "svg/facts/references.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// The (name, value) pairs of every attribute but d, sorted by name, then value.
using AttrPairs = std::vector<std::pair<std::string_view, std::string_view>>;
AttrPairs attrs_without_d(const XmlElement& e) {
  AttrPairs out;
  out.reserve(e.attributes.size());
  for (const XmlAttribute& a : e.attributes) {
    if (a.name != "d") out.emplace_back(a.name, a.value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The value of the attribute d, or null.
std::string* d_value(XmlElement& e) {
  for (XmlAttribute& a : e.attributes) {
    if (a.name == "d") return &a.value;
  }
  return nullptr;
}

XmlElement* mergeable_path(XmlNode& n) {
  XmlElement* e = n.element();
  return e && e->is(ElementKind::kPath) && d_value(*e) ? e : nullptr;
}

// ---- mergePaths: when joining two paths keeps the drawing ------------------
//
// Two paths drawn one after the other composite like one path holding both
// only when nothing of one is painted where the other is (the later one no
// longer covers the earlier one's stroke, and the fill rules no longer meet),
// when nothing is measured on the whole path (a gradient or pattern over the
// bounding box, markers at its ends, a dash pattern along it) and when no
// group effect applies to each path alone (opacity, clip, mask, filter).

bool starts_path_number(std::string_view s, std::size_t i) {
  return i < s.size() && (is_ascii_digit(s[i]) || s[i] == '.' || s[i] == '+' || s[i] == '-');
}

void skip_path_space(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_xml_space(s[i])) ++i;
}

// Moves past white space with at most one comma in it; tells whether a comma was passed.
bool skip_comma_space(std::string_view s, std::size_t& i) {
  skip_path_space(s, i);
  if (i < s.size() && s[i] == ',') {
    ++i;
    skip_path_space(s, i);
    return true;
  }
  return false;
}

}  // namespace

void PathBox::add(double x, double y) {
  if (empty) {
    x0 = x1 = x;
    y0 = y1 = y;
    empty = false;
    return;
  }
  x0 = std::min(x0, x);
  y0 = std::min(y0, y);
  x1 = std::max(x1, x);
  y1 = std::max(y1, y);
}

void PathBox::add(const PathBox& b) {
  if (b.empty) return;
  add(b.x0, b.y0);
  add(b.x1, b.y1);
}

namespace {

// The box of the whole ellipse an arc lies on, after the radii are scaled up
// to reach both ends as renderers do.
void add_arc_box(PathBox& box, Point from, double rx, double ry, double degrees, bool large, bool sweep, Point to) {
  box.add(to.x, to.y);
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0 || from == to) return;  // a line, or nothing
  const double phi = degrees * 3.14159265358979323846 / 180;
  const double c = std::cos(phi);
  const double sn = std::sin(phi);
  const double hx = (from.x - to.x) / 2;
  const double hy = (from.y - to.y) / 2;
  const double x1 = c * hx + sn * hy;
  const double y1 = -sn * hx + c * hy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large == sweep) coef = -coef;
  const double cxp = coef * rx * y1 / ry;
  const double cyp = -coef * ry * x1 / rx;
  const double cx = c * cxp - sn * cyp + (from.x + to.x) / 2;
  const double cy = sn * cxp + c * cyp + (from.y + to.y) / 2;
  const double ex = std::sqrt(rx * rx * c * c + ry * ry * sn * sn);
  const double ey = std::sqrt(rx * rx * sn * sn + ry * ry * c * c);
  box.add(cx - ex, cy - ey);
  box.add(cx + ex, cy + ey);
}

}  // namespace

void PathBox::add(const Segment& s) {
  if (const CubicControls* c = s.cubic()) {
    add(c->c1.x, c->c1.y);
    add(c->c2.x, c->c2.y);
  } else if (const QuadControls* q = s.quad()) {
    add(q->c.x, q->c.y);
  } else if (const ArcControls* a = s.arc()) {
    add_arc_box(*this, s.start, a->rx, a->ry, a->x_axis_rotation, a->large_arc != 0, a->sweep != 0, s.end);
    return;
  }
  add(s.end.x, s.end.y);
}

namespace {

// Grows a box over the segments handed to it.
class BoxSink final : public SegmentSink {
 public:
  void add(const Segment& segment) override { box.add(segment); }
  PathBox box;
};

}  // namespace

std::optional<PathBox> path_box(std::string_view d) {
  BoxSink sink;
  if (!read_path_data(d, PathGrammar::renderer, sink)) return std::nullopt;
  const PathBox& box = sink.box;
  if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1)) {
    return std::nullopt;
  }
  return box;
}

namespace {
// Whether two boxes stay more than `gap` apart along some axis, with a margin
// for rounding; an empty box is apart from everything.
bool apart(const PathBox& a, const PathBox& b, double gap) {
  if (a.empty || b.empty) return true;
  const double scale = std::max({1.0, std::fabs(a.x0), std::fabs(a.x1), std::fabs(a.y0), std::fabs(a.y1),
                                 std::fabs(b.x0), std::fabs(b.x1), std::fabs(b.y0), std::fabs(b.y1)});
  gap += scale * 1e-9;
  return a.x1 + gap < b.x0 || b.x1 + gap < a.x0 || a.y1 + gap < b.y0 || b.y1 + gap < a.y0;
}

// Whether "url(" (any case) occurs in the value.
bool holds_url(std::string_view value) { return value_has_url(value); }

// A length in user units (a number, or one with "px"); none otherwise.
std::optional<double> user_length(std::string_view v) {
  v = trim_unicode(v);
  if (v.ends_with("px")) v.remove_suffix(2);
  const std::optional<double> x = parse_number_text(v);
  if (!x || !std::isfinite(*x) || *x < 0) return std::nullopt;
  return x;
}

// The inherited properties that decide whether the paths among an element's
// children may be joined, as they are in force at that element.
struct MergeState {
  bool stroke = false;  // a stroke paint other than none
  double stroke_width = 1;
  double miter_limit = 4;
  bool rounded_joins = false;  // round or bevel joins: nothing beyond the square corner
  bool known = true;           // false once a stroke width or miter limit could not be read
  bool dashed = false;
  bool by_reference = false;  // url() paint or markers
  bool fill_url = false, stroke_url = false;
  bool markers[3] = {false, false, false};
  // Drawn by a use element too, which passes on its own properties: what is
  // in force there is not known here.
  bool reused = false;
};

// The properties merge_state reads; merge_property_index gives the place of
// a name among them (-1 for any other name).
enum MergeProperty {
  kFill,
  kStroke,
  kStrokeWidth,
  kMiterLimit,
  kLineJoin,
  kDashArray,
  kMarker,
  kMarkerStart,
  kMarkerMid,
  kMarkerEnd
};
// The ids of those properties, in their order.
constexpr std::array<AttributeId, kMarkerEnd + 1> kMergeProperties{
    AttributeId::kFill,           AttributeId::kStroke,
    AttributeId::kStrokeWidth,    AttributeId::kStrokeMiterlimit,
    AttributeId::kStrokeLinejoin, AttributeId::kStrokeDasharray,
    AttributeId::kMarker,         AttributeId::kMarkerStart,
    AttributeId::kMarkerMid,      AttributeId::kMarkerEnd};

int merge_property_index(std::string_view name) {
  // Told by size before the lookup: most names are of a size none of these has.
  static constexpr std::uint64_t kSizes = sizes_of(kMergeProperties);
  if (!size_among(kSizes, name)) return -1;
  const AttributeId id = attribute_id(name);
  for (std::size_t k = 0; k < kMergeProperties.size(); ++k) {
    if (kMergeProperties[k] == id) return static_cast<int>(k);
  }
  return -1;
}

// `parent`'s state with the declarations of `e` applied.
MergeState merge_state(const MergeState& parent, const XmlElement& e) {
  MergeState s = parent;
  const std::string* style_attr = e.attr("style");
  const StyleEntries style(style_attr ? std::optional<std::string_view>(*style_attr) : std::nullopt);
  // Each of those properties as the element has it: its declaration in the
  // style attribute (a style names each once), else the first attribute of
  // that name (no namespace); the style and the attributes are each gone
  // through once.
  std::array<std::optional<std::string_view>, kMarkerEnd + 1> declared, attribute;
  for (const auto& [n, v] : style) {
    if (const int k = merge_property_index(n); k >= 0 && !declared[k]) declared[k] = v;
  }
  for (const XmlAttribute& a : e.attributes) {
    if (const int k = merge_property_index(a.name); k >= 0 && !attribute[k]) attribute[k] = std::string_view(a.value);
  }
  auto get = [&](int k) -> std::optional<std::string_view> {
    const std::optional<std::string_view> v = declared[k] ? declared[k] : attribute[k];
    if (v && trim_unicode(*v) == "inherit") return std::nullopt;
    return v ? std::optional<std::string_view>(trim_unicode(*v)) : std::nullopt;
  };
  if (auto v = get(kFill)) s.fill_url = holds_url(*v);
  if (auto v = get(kStroke)) {
    s.stroke = *v != "none";
    s.stroke_url = holds_url(*v);
  }
  if (auto v = get(kStrokeWidth)) {
    const std::optional<double> w = user_length(*v);
    s.stroke_width = w.value_or(0);
    s.known = s.known && w.has_value();
  }
  if (auto v = get(kMiterLimit)) {
    const std::optional<double> m = user_length(*v);
    s.miter_limit = m.value_or(0);
    s.known = s.known && m.has_value();
  }
  if (auto v = get(kLineJoin)) s.rounded_joins = *v == "round" || *v == "bevel";
  if (auto v = get(kDashArray)) s.dashed = *v != "none";
  if (auto v = get(kMarker)) {
    for (bool& m : s.markers) m = *v != "none";
  }
  static constexpr int kMarkers[3] = {kMarkerStart, kMarkerMid, kMarkerEnd};
  for (int k = 0; k < 3; ++k) {
    if (auto v = get(kMarkers[k])) s.markers[k] = *v != "none";
  }
  s.by_reference = s.fill_url || s.stroke_url || s.markers[0] || s.markers[1] || s.markers[2];
  return s;
}

// Whether a property or attribute paints a path on its own, or measures or
// places it as a whole (kOwnEffect).
bool is_own_effect(std::string_view name) { return name_has_trait(name, kOwnEffect); }

// is_own_effect of the name with its ASCII capitals read as small letters,
// as CSS reads the name of a declaration.
bool is_own_effect_lowered(std::string_view name) { return has_trait(attribute_id_folded(name), kOwnEffect); }

// Whether a path may join a neighbour at all, whatever the neighbour: no
// effect of its own, nothing painted by reference, no id another element
// could use, no children.
bool may_join(const XmlElement& e) {
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == "d") continue;  // read on its own (and growing as paths join)
    if (a.name == "id" || is_own_effect(a.name) || holds_url(a.value)) return false;
  }
  if (const std::string* style = e.attr("style")) {
    for (const auto& [name, value] : StyleEntries(std::string_view(*style))) {
      if (is_own_effect_lowered(name)) return false;
    }
  }
  return !has_element_child(e);
}

// How far the painted shape reaches beyond the geometry: half the stroke
// width, times the longest reach of a corner (a miter up to the limit, a
// square cap by the square root of two); none when that cannot be told.
std::optional<double> paint_reach(const MergeState& s) {
  if (!s.stroke) return 0.0;
  if (!s.known || s.dashed) return std::nullopt;
  const double corner = std::max(1.4142135623730951, s.rounded_joins ? 1.0 : s.miter_limit);
  return s.stroke_width / 2 * corner;
}

// Whether the style sheets leave every path of a run alike: rules of plain
// selectors (names, classes, ids, the descendant and child combinators) that
// set nothing that paints, measures or places a path on its own, and no
// stroke (whose reach the sheet would then decide). Any other rule, an
// at-rule, a string, an escape or a comment left open makes the answer no.
bool sheet_keeps_runs(std::string_view css) {
  // The text read with each comment as the white space it keeps words apart by.
  std::string text;
  text.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    const CssStep step = css_step(css, i);
    if (step.piece == CssPiece::comment) {
      text += ' ';
    } else if (step.piece == CssPiece::plain && css[i] != '@') {
      text += css[i];
    } else {
      return false;
    }
    i = step.end;
  }
  std::string_view rest = text;
  while (true) {
    const std::size_t open = rest.find('{');
    const std::string_view selector = rest.substr(0, open);
    for (char c : selector) {
      const bool plain = is_css_name_byte(c) || is_css_space(c) ||
                         std::string_view(".#*,>").find(c) != std::string_view::npos;
      if (!plain) return false;
    }
    if (open == std::string_view::npos) return true;
    rest.remove_prefix(open + 1);
    const std::size_t close = rest.find('}');
    if (close == std::string_view::npos) return false;
    const std::string_view block = rest.substr(0, close);
    if (block.find('{') != std::string_view::npos || holds_url(block)) return false;
    for (const auto& [name, value] : parse_style(block)) {
      if (is_own_effect_lowered(name) || starts_folded(name, "stroke")) return false;
    }
    rest.remove_prefix(close + 1);
  }
}

// Path data that draws what `d` draws wherever it is appended: an opening
// relative moveto is written absolute (its first pair already is, on its
// own), and the pairs after it, relative lineto, get their own command.
std::string absolute_opening(std::string_view d) {
  std::size_t i = 0;
  skip_path_space(d, i);
  if (i == d.size() || d[i] != 'm') return std::string(d);
  std::size_t k = i + 1;
  skip_path_space(d, k);
  scan_renderer_number(d, k);
  skip_comma_space(d, k);
  scan_renderer_number(d, k);
  std::size_t next = k;
  skip_comma_space(d, next);
  std::string out(d.substr(0, i));
  out += 'M';
  if (starts_path_number(d, next)) {
    out.append(d.substr(i + 1, k - i - 1));
    out += 'l';
    out.append(d.substr(next));
  } else {
    out.append(d.substr(i + 1));
  }
  return out;
}

// Joins each run of alike paths among the children of `e` (whose inherited
// state is `state`) as far as the drawing stays the same.
bool merge_children(XmlElement& e, const MergeState& state) {
  std::size_t paths = 0;
  for (XmlNode& n : e.children) paths += mergeable_path(n) ? 1 : 0;
  if (paths < 2) return false;
  bool changed = false;
  std::vector<XmlNode> kept;
  kept.reserve(e.children.size());
  AttrPairs last_attrs;          // attrs_without_d of kept.back() when that is a mergeable path
  std::optional<PathBox> last_box;   // what kept.back() draws, once read
  bool last_read = false;
  // The paths joined to the last kept one. The first join writes the text
  // once at its size; later ones append, which grows the text by doubling,
  // so once such a run ends the text gives back the spare room it would hold
  // for the document's life.
  std::size_t joins = 0;
  auto end_run = [&] {
    if (joins > 1) d_value(*mergeable_path(kept.back()))->shrink_to_fit();
    joins = 0;
  };
  for (XmlNode& n : e.children) {
    XmlElement* c = mergeable_path(n);
    XmlElement* last = kept.empty() ? nullptr : mergeable_path(kept.back());
    if (c && last) {
      AttrPairs attrs = attrs_without_d(*c);
      if (attrs == last_attrs && may_join(*c) && may_join(*last)) {
        // Alike attributes: the two paths are in the same state.
        const MergeState own = merge_state(state, *c);
        const std::optional<double> reach = paint_reach(own);
        if (!last_read) {
          last_box = path_box(*d_value(*last));
          last_read = true;
        }
        const std::optional<PathBox> box = path_box(*d_value(*c));
        if (!own.by_reference && reach && last_box && box && apart(*last_box, *box, 2 * *reach)) {
          std::string& d = *d_value(*last);
          const std::string opening = absolute_opening(*d_value(*c));
          if (joins++ == 0) {
            std::string joined;
            joined.reserve(d.size() + 1 + opening.size());
            joined.append(d).append(1, ' ').append(opening);
            d.swap(joined);
          } else {
            d += ' ';
            d += opening;
          }
          const std::string_view trimmed = trim_unicode(d);
          const std::size_t begin = static_cast<std::size_t>(trimmed.data() - d.data());
          d.resize(begin + trimmed.size());
          d.erase(0, begin);
          last_box->add(*box);
          changed = true;
          continue;
        }
      }
      last_attrs = std::move(attrs);
    } else if (c) {
      last_attrs = attrs_without_d(*c);
    }
    end_run();
    kept.push_back(std::move(n));
    last_read = false;
  }
  end_run();
  e.children = std::move(kept);
  return changed;
}

}  // namespace

namespace handlers {

bool merge_paths(XmlElement& root, const PluginArgs&) {
  // Style sheets that could tell the paths of a run apart, or stroke them,
  // leave every path as it is.
  std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
  bool sheets_keep_runs = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!sheets_keep_runs || !e.is(ElementKind::kStyle)) return;
    const std::optional<std::string> text = element_text_within(e, budget);
    sheets_keep_runs = text && sheet_keeps_runs(*text);
  });
  if (!sheets_keep_runs) return false;

  std::unordered_set<std::string_view> reused;  // ids that use elements draw
  walk_mut(root, [&](XmlElement& e) {
    if (e.is(ElementKind::kUse)) for_each_href_id(e, [&](std::string_view id) { reused.insert(id); });
  });

  bool changed = false;
  struct Item {
    XmlElement* e;
    MergeState inherited;
  };
  InlineStack<Item, 16> todo{{&root, MergeState{}}};
  while (!todo.empty()) {
    XmlElement& e = *todo.back().e;
    // An element without element children has no paths to join and passes
    // its state to nobody.
    if (!has_element_child(e)) {
      todo.pop_back();
      continue;
    }
    MergeState state = merge_state(todo.back().inherited, e);
    todo.pop_back();
    if (const auto id = attr_value(e, "id"); id && reused.count(*id)) state.reused = true;
    // Of the children of a switch only the first that applies is drawn.
    if (!e.has(kDrawsOneChild) && !state.reused) changed |= merge_children(e, state);
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back({c, state});
    }
  }
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
