// The structural plugins: collapsing groups, removing useless definitions
// and empty containers, merging paths, ordering defs children, and cleaning
// up or prefixing ids.
//
// The three repeating plugins reach their fixed point in a single pass here
// (each one works from the leaves up, or removes everything a later pass
// could), so the driver's second pass finds nothing to do; every pass is
// linear in the size of the tree.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/number.h"
#include "pathdata/path.h"
#include "base/unicode.h"
#include "svg/xml/element.h"
#include "svg/optimizer/plugins.h"

namespace lirk::svg {

namespace {

// A g that collapseGroups unwraps: no attribute other than namespace declarations.
bool is_bare_group(const XmlElement& e) {
  if (!has_plain_local_name(e.name, "g")) return false;
  return std::all_of(e.attributes.begin(), e.attributes.end(), [](const XmlAttribute& a) {
    return a.name == "xmlns" || a.name.starts_with("xmlns:");
  });
}

bool is_ignorable(const XmlNode& n) {
  if (n.is_element()) return false;
  if (const auto* t = std::get_if<XmlText>(&n.value)) return trim_unicode(t->text).empty();
  return true;  // comment, CDATA section, processing instruction
}

bool is_container(const XmlElement& e) {
  const std::string_view name = local_name(e.name);
  return std::find(CONTAINER_ELEMENT_NAMES.begin(), CONTAINER_ELEMENT_NAMES.end(), name) !=
         CONTAINER_ELEMENT_NAMES.end();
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
  return e && has_plain_local_name(e->name, "path") && d_value(*e) ? e : nullptr;
}

// ---- mergePaths: when joining two paths keeps the drawing ------------------
//
// Two paths drawn one after the other composite like one path holding both
// only when nothing of one is painted where the other is (the later one no
// longer covers the earlier one's stroke, and the fill rules no longer meet),
// when nothing is measured on the whole path (a gradient or pattern over the
// bounding box, markers at its ends, a dash pattern along it) and when no
// group effect applies to each path alone (opacity, clip, mask, filter).

// SVG white space, the only separator besides one comma.
bool is_path_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Moves i past a number of the path grammar; false when none starts there.
bool scan_path_number(std::string_view s, std::size_t& i) {
  std::size_t k = i;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  std::size_t digits = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++digits;
  }
  if (digits == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    std::size_t exp_digits = 0;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e, ++exp_digits;
    if (exp_digits > 0) k = e;
  }
  i = k;
  return true;
}

bool starts_path_number(std::string_view s, std::size_t i) {
  return i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == '+' || s[i] == '-');
}

void skip_path_space(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_path_space(s[i])) ++i;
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

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(double x, double y) {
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
  void add(const Box& b) {
    if (b.empty) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
  }
};

// The box of the whole ellipse an arc lies on, after the radii are scaled up
// to reach both ends as renderers do.
void add_arc_box(Box& box, Point from, double rx, double ry, double degrees, bool large, bool sweep, Point to) {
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

// The count of numbers and flags in one group of a command (capitals); 0 for Z
// and for letters that are no command.
std::size_t path_arity(char upper) {
  switch (upper) {
    case 'H':
    case 'V':
      return 1;
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'S':
    case 'Q':
      return 4;
    case 'C':
      return 6;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

// Reads path data by the strict grammar that renderers follow and gives a box
// that holds everything it draws (every point and control point, and the whole
// ellipse of each arc); none when the data holds an error anywhere (renderers
// draw up to it, so text joined after it would be lost) or a number beyond
// the float range. Empty data gives an empty box.
std::optional<Box> path_box(std::string_view s) {
  Box box;
  std::size_t i = 0;
  skip_path_space(s, i);
  if (i == s.size()) return box;
  if (s[i] != 'M' && s[i] != 'm') return std::nullopt;
  Point cur, sub, last_c, last_q;
  char prev = 0;  // the previous command, in capitals
  auto number = [&](double& out) {
    const std::size_t begin = i;
    if (!scan_path_number(s, i)) return false;
    const std::optional<double> v = parse_number_text(s.substr(begin, i - begin));
    if (!v || !std::isfinite(*v)) return false;
    out = *v;
    return true;
  };
  auto flag = [&](bool& out) {
    if (i >= s.size() || (s[i] != '0' && s[i] != '1')) return false;
    out = s[i++] == '1';
    return true;
  };
  while (i < s.size()) {
    const char command = s[i++];
    const bool rel = command >= 'a' && command <= 'z';
    const char upper = rel ? static_cast<char>(command - 'a' + 'A') : command;
    skip_path_space(s, i);
    if (upper == 'Z') {
      cur = sub;
      prev = 'Z';
    } else {
      if (path_arity(upper) == 0) return std::nullopt;
      bool first_group = true;
      while (true) {
        auto at = [&](double x, double y) { return rel ? Point{cur.x + x, cur.y + y} : Point{x, y}; };
        double v[7] = {0, 0, 0, 0, 0, 0, 0};
        bool large = false, sweep = false;
        const std::size_t count = path_arity(upper);
        for (std::size_t k = 0; k < count; ++k) {
          if (k > 0) skip_comma_space(s, i);
          const bool read = upper == 'A' && (k == 3 || k == 4) ? flag(k == 3 ? large : sweep) : number(v[k]);
          if (!read) return std::nullopt;
        }
        if (upper == 'M' || upper == 'L' || upper == 'T') {
          const Point p = at(v[0], v[1]);
          if (upper == 'T') {
            const Point c = prev == 'Q' || prev == 'T' ? Point{2 * cur.x - last_q.x, 2 * cur.y - last_q.y} : cur;
            box.add(c.x, c.y);
            last_q = c;
          }
          if (upper == 'M' && first_group) sub = p;
          cur = p;
        } else if (upper == 'H') {
          cur.x = rel ? cur.x + v[0] : v[0];
        } else if (upper == 'V') {
          cur.y = rel ? cur.y + v[0] : v[0];
        } else if (upper == 'C' || upper == 'S') {
          Point c1 = cur;
          std::size_t k = 0;
          if (upper == 'C') {
            c1 = at(v[0], v[1]);
            k = 2;
          } else if (prev == 'C' || prev == 'S') {
            c1 = {2 * cur.x - last_c.x, 2 * cur.y - last_c.y};
          }
          const Point c2 = at(v[k], v[k + 1]);
          const Point p = at(v[k + 2], v[k + 3]);
          box.add(c1.x, c1.y);
          box.add(c2.x, c2.y);
          last_c = c2;
          cur = p;
        } else if (upper == 'Q') {
          const Point c = at(v[0], v[1]);
          box.add(c.x, c.y);
          last_q = c;
          cur = at(v[2], v[3]);
        } else {
          const Point p = at(v[5], v[6]);
          add_arc_box(box, cur, v[0], v[1], v[2], large, sweep, p);
          cur = p;
        }
        box.add(cur.x, cur.y);
        prev = upper;
        first_group = false;
        // Another group of the same command, or the end of this one.
        const std::size_t before = i;
        const bool comma = skip_comma_space(s, i);
        if (starts_path_number(s, i)) continue;
        if (comma) return std::nullopt;
        i = before;
        break;
      }
      skip_path_space(s, i);
    }
    if (i < s.size() && !((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) return std::nullopt;
  }
  if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1)) {
    return std::nullopt;
  }
  return box;
}

// Whether two boxes stay more than `gap` apart along some axis, with a margin
// for rounding; an empty box is apart from everything.
bool apart(const Box& a, const Box& b, double gap) {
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
enum MergeProperty { kFill, kStroke, kStrokeWidth, kMiterLimit, kLineJoin, kDashArray, kMarker, kMarkerStart,
                     kMarkerMid, kMarkerEnd };
int merge_property_index(std::string_view name) {
  // By size first: at most two of the names share one.
  auto is = [&](std::string_view known, int k) { return name == known ? k : -1; };
  switch (name.size()) {
    case 4: return is("fill", kFill);
    case 6: return name[0] == 's' ? is("stroke", kStroke) : is("marker", kMarker);
    case 10: return name[7] == 'm' ? is("marker-mid", kMarkerMid) : is("marker-end", kMarkerEnd);
    case 12: return name[0] == 's' ? is("stroke-width", kStrokeWidth) : is("marker-start", kMarkerStart);
    case 15: return is("stroke-linejoin", kLineJoin);
    case 16: return is("stroke-dasharray", kDashArray);
    case 17: return is("stroke-miterlimit", kMiterLimit);
    default: return -1;
  }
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

// Properties that paint a path on its own, or measure or place it as a whole.
constexpr std::string_view kOwnEffects[] = {
    "opacity",      "fill-opacity", "stroke-opacity", "marker",         "marker-start",     "marker-mid",
    "marker-end",   "clip-path",    "mask",           "filter",         "vector-effect",    "transform-origin",
    "transform-box", "mix-blend-mode", "isolation",   "pathLength"};

bool is_own_effect(std::string_view name) {
  return std::find(std::begin(kOwnEffects), std::end(kOwnEffects), name) != std::end(kOwnEffects);
}

// is_own_effect of the name with its ASCII letters lowered (a name of
// another size folds to no effect).
bool is_own_effect_lowered(std::string_view name) {
  return std::any_of(std::begin(kOwnEffects), std::end(kOwnEffects), [&](std::string_view effect) {
    return name.size() == effect.size() && folds_to(name, effect);
  });
}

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
// at-rule, a quote or an escape makes the answer no.
bool sheet_keeps_runs(std::string_view css) {
  std::string text;
  text.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    if (css.compare(i, 2, "/*") == 0) {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
      text += ' ';
    } else {
      text += css[i++];
    }
  }
  if (text.find_first_of("\"'\\@") != std::string::npos) return false;
  std::string_view rest = text;
  while (true) {
    const std::size_t open = rest.find('{');
    const std::string_view selector = rest.substr(0, open);
    for (char c : selector) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         static_cast<unsigned char>(c) >= 0x80 || is_path_space(c) || c == '\f' ||
                         std::string_view("-_.#*,>").find(c) != std::string_view::npos;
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
  scan_path_number(d, k);
  skip_comma_space(d, k);
  scan_path_number(d, k);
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
  std::optional<Box> last_box;   // what kept.back() draws, once read
  bool last_read = false;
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
        const std::optional<Box> box = path_box(*d_value(*c));
        if (!own.by_reference && reach && last_box && box && apart(*last_box, *box, 2 * *reach)) {
          std::string& d = *d_value(*last);
          d += ' ';
          d += absolute_opening(*d_value(*c));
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
    kept.push_back(std::move(n));
    last_read = false;
  }
  e.children = std::move(kept);
  return changed;
}

// Whether an element gives itself a filter.
bool has_filter(const XmlElement& e) {
  const std::optional<std::string> filter = own_property(e, "filter");
  return filter && value_not_none(*filter);
}

// The elements that something may refer to and that draw nothing when empty.
bool is_referable_container(const XmlElement& e) {
  const std::string_view name = local_name(e.name);
  return name == "clipPath" || name == "mask" || name == "pattern" || name == "marker";
}

// Hashing that looks texts up by view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// How often each id is referred to in a document, from attributes and from
// the text of style elements. It keeps its own copies of the ids, so the
// elements may go while it is in use.
class References {
 public:
  explicit References(XmlElement& root) {
    std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
    walk_mut(root, [&](XmlElement& e) {
      for_each_attribute_reference(e, [&](std::string_view id) { count(id); });
      if (!has_plain_local_name(e.name, "style") || every_id_) return;
      std::optional<std::string> text = element_text_within(e, budget);
      if (!text) {
        every_id_ = true;  // not read within the budget: anything may be referred to
        return;
      }
      const std::string_view sheet = *text;
      for_each_url_reference(sheet, [&](std::size_t begin, std::size_t end) { count(sheet.substr(begin, end - begin)); });
    });
  }

  bool referenced(std::string_view id) const {
    if (every_id_) return true;
    const auto it = count_.find(id);
    return it != count_.end() && it->second > 0;
  }

  // Forgets the references that the attributes of `e` hold, calling
  // `unreferenced(id)` for each id that nothing refers to any more.
  template <class F>
  void drop_held_by(const XmlElement& e, F&& unreferenced) {
    for_each_attribute_reference(e, [&](std::string_view id) {
      const auto it = count_.find(id);
      if (it != count_.end() && --it->second == 0) unreferenced(id);
    });
  }

 private:
  void count(std::string_view id) {
    auto it = count_.find(id);
    if (it == count_.end()) it = count_.emplace(std::string(id), 0).first;
    ++it->second;
  }

  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> count_;
  bool every_id_ = false;
};

// A set of texts searched for all at once (an automaton over them), so the
// cost of a search does not grow with the number or the length of the texts
// searched for. Texts fed one after another are searched each on its own.
// Each node keeps its children in one sorted run of a shared array; outside
// any partial match the walk jumps with memchr to the next byte that starts
// a text, which all of them share.
class TextMatcher {
 public:
  // The texts searched for are `lead` followed by each of `tails`.
  TextMatcher(std::span<const std::string_view> tails, char lead) : lead_(lead), same_lead_(!tails.empty()) {
    // The trie is built from the tails in byte order: each tail shares with
    // the one before it the nodes of their common prefix, and the children of
    // every node are made in the order of their labels.
    std::vector<std::uint32_t> sorted(tails.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    if (!std::is_sorted(tails.begin(), tails.end())) {
      std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t x, std::uint32_t y) { return tails[x] < tails[y]; });
    }
    struct Edge {
      std::uint32_t parent;
      char label;
      std::uint32_t child;
    };
    std::vector<Edge> edges;
    std::uint32_t nodes = 1;
    ends_.assign(tails.size(), 0);
    if (!tails.empty()) edges.push_back({0, lead, nodes++});
    std::vector<std::uint32_t> path{1};  // path[k]: the node after k bytes of the tail before
    std::string_view before;
    for (const std::uint32_t i : sorted) {
      const std::string_view t = tails[i];
      std::size_t common = 0;
      while (common < t.size() && common < before.size() && t[common] == before[common]) ++common;
      path.resize(common + 1);
      for (std::size_t k = common; k < t.size(); ++k) {
        edges.push_back({path.back(), t[k], nodes});
        path.push_back(nodes++);
      }
      ends_[i] = path[t.size()];
      before = t;
    }
    // The children of each node as one run, kept in the order made.
    nodes_.assign(nodes, Node{});
    for (const Edge& e : edges) ++nodes_[e.parent].count;
    std::uint32_t first = 0;
    for (Node& n : nodes_) {
      n.first = first;
      first += n.count;
      n.count = 0;
    }
    labels_.resize(edges.size());
    targets_.resize(edges.size());
    for (const Edge& e : edges) {
      Node& n = nodes_[e.parent];
      labels_[n.first + n.count] = e.label;
      targets_[n.first + n.count] = e.child;
      ++n.count;
    }
    // Failure links in breadth-first order.
    order_.push_back(0);
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::uint32_t s = order_[k];
      const Node n = nodes_[s];
      for (std::uint32_t j = n.first; j < n.first + n.count; ++j) {
        const std::uint32_t child = targets_[j];
        nodes_[child].fail = s == 0 ? 0 : step(nodes_[s].fail, labels_[j]);
        order_.push_back(child);
      }
    }
    seen_.assign(nodes, 0);
  }

  // Searches `text`, noting the texts that occur in it.
  void feed(std::string_view text) {
    std::uint32_t s = 0;
    std::size_t k = 0;
    while (k < text.size()) {
      if (s == 0 && same_lead_) {
        const void* at = std::memchr(text.data() + k, lead_, text.size() - k);
        if (!at) return;
        k = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
      }
      s = step(s, text[k++]);
      seen_[s] = 1;
    }
  }

  // For each text, whether it occurred in anything fed so far.
  std::vector<bool> occurring() const {
    std::vector<char> seen = seen_;
    for (std::size_t k = order_.size(); k-- > 1;) {
      if (seen[order_[k]]) seen[nodes_[order_[k]].fail] = 1;
    }
    std::vector<bool> out(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) out[i] = seen[ends_[i]] != 0;
    return out;
  }

 private:
  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t first = 0;  // its children: labels_/targets_[first, first + count)
    std::uint32_t count = 0;
  };
  std::uint32_t child(std::uint32_t s, char c) const {
    const Node& n = nodes_[s];
    const char* begin = labels_.data() + n.first;
    const char* end = begin + n.count;
    const char* it = std::lower_bound(begin, end, c, [](char a, char b) {
      return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    if (it == end || *it != c) return 0;
    return targets_[static_cast<std::size_t>(it - labels_.data())];
  }
  std::uint32_t step(std::uint32_t s, char c) const {
    while (true) {
      if (const std::uint32_t next = child(s, c)) return next;
      if (s == 0) return 0;
      s = nodes_[s].fail;
    }
  }

  std::vector<Node> nodes_;
  std::vector<char> labels_;
  std::vector<std::uint32_t> targets_;
  std::vector<std::uint32_t> order_;  // breadth-first
  std::vector<std::uint32_t> ends_;   // the node of each text
  std::vector<char> seen_;
  char lead_ = '\0';
  bool same_lead_ = false;
};

// The first eight bytes of `text` (zeros after a shorter one) read as a
// big-endian number: a < b for two such numbers means the texts are in that
// byte order; equal numbers leave it to the texts.
std::uint64_t leading_bytes_key(std::string_view text) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t k = 0; k < n; ++k) key |= std::uint64_t{static_cast<unsigned char>(text[k])} << (56 - 8 * k);
  return key;
}

// Up to this many ids, cleanupIds looks for each on its own after every "#"
// that may name one, for up to this many such "#".
constexpr std::size_t kFewIds = 8;
constexpr std::size_t kFewIdCandidates = std::size_t{1} << 16;

// Inserts `what` at each of `places` (places into `text` as it was).
void insert_at(std::string& text, std::vector<std::size_t>& places, std::string_view what) {
  if (places.empty()) return;
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::string out;
  out.reserve(text.size() + places.size() * what.size());
  std::size_t copied = 0;
  for (const std::size_t at : places) {
    out.append(text, copied, at - copied);
    out += what;
    copied = at;
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// Calls `found(begin, end)` for the text X of every "url(X)" in `text` whose
// X does not begin with "#".
template <class F>
void for_each_bare_url(std::string_view text, F&& found) {
  std::size_t from = 0;
  std::size_t close = 0;  // the first ")" at or after `from`, once looked for
  while (true) {
    const std::size_t at = text.find("url(", from);
    if (at == std::string_view::npos) return;
    const std::size_t begin = at + 4;
    if (close < begin) close = text.find(')', begin);
    if (close == std::string_view::npos) return;
    if (close > begin && text[begin] != '#') found(begin, close);
    from = begin;
  }
}

// Calls `found(begin, end)` for the name after every "#" in the selectors of
// a style sheet; declarations (where #2a78c1 is a colour), comments and
// strings are passed over. The blocks of @media, @supports and the like hold
// rules; every other block holds declarations.
template <class F>
void for_each_selector_id(std::string_view css, F&& found) {
  auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::vector<bool> blocks;  // per open block: whether it holds rules
  bool rules = true;
  std::size_t prelude = 0;  // where the text before the next "{" begins
  for (std::size_t i = 0; i < css.size();) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t end = css.find("*/", i + 2);
      const bool leading = trim_unicode(css.substr(prelude, i - prelude)).empty();
      i = end == std::string_view::npos ? css.size() : end + 2;
      if (leading) prelude = i;
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < css.size() && css[i] != c) i += css[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '\\') {
      i += 2;
    } else if (c == '{') {
      bool holds_rules = false;
      if (rules) {
        std::string_view head = trim_unicode(css.substr(prelude, i - prelude));
        for (std::string_view at : {"@media", "@supports", "@document", "@-moz-document", "@layer", "@container",
                                    "@scope", "@starting-style"}) {
          if (head.size() >= at.size() && lower_find(head.substr(0, at.size()), at) == 0) holds_rules = true;
        }
      }
      blocks.push_back(holds_rules);
      rules = holds_rules;
      prelude = ++i;
    } else if (c == '}') {
      if (!blocks.empty()) blocks.pop_back();
      rules = blocks.empty() || blocks.back();
      prelude = ++i;
    } else if (c == ';' && rules) {
      prelude = ++i;
    } else if (c == '#' && rules) {
      const std::size_t begin = ++i;
      while (i < css.size() && name_char(css[i])) ++i;
      found(begin, i);
    } else {
      ++i;
    }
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
  // A switch draws one of its children and a clipPath ignores groups: the
  // groups directly below either stay.
  walk_mut(root, [&](XmlElement& e) {
    if (has_plain_local_name(e.name, "switch") || has_plain_local_name(e.name, "clipPath") ||
        std::none_of(e.children.begin(), e.children.end(), [](const XmlNode& n) {
          const XmlElement* c = n.element();
          return c && is_bare_group(*c);
        })) {
      return;
    }
    if (!sheets_allow) {
      const std::optional<std::string> sheets = style_sheets_text(root);
      sheets_allow = sheets && !sheet_may_select_by_place(*sheets, true) && !sheet_may_select_bare(*sheets, "g");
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
  });
  return changed;
}

bool remove_useless_defs(XmlElement& root, const PluginArgs&) {
  // Inside every defs (the root itself excepted) the element children without
  // an id go, unless they hold what works from where it stands: an element
  // something refers to, a style sheet or a script. Then every defs left
  // without element children goes. From the leaves up: each element is judged
  // after everything inside it, before its own parent moves it.
  //
  // Whether an element holds what works is asked only inside an id-less
  // child of a defs ("asked" below); elsewhere nothing depends on it.
  struct Frame {
    XmlElement* e;
    std::size_t next;
    bool asked;
    bool defs;  // a defs other than the root
  };
  auto walk = [&](auto&& action) {
    InlineStack<Frame> stack{{&root, 0, false, false}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.e->children.size()) {
        if (XmlElement* c = f.e->children[f.next++].element()) {
          const bool asked = f.asked || (f.defs && !attr_value(*c, "id"));
          // Element names are held without their prefix.
          stack.push_back({c, 0, asked, std::string_view(c->name) == "defs"});
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      action(*done.e, done);
    }
  };
  // The references are counted, over the document as it came, only when an
  // element that is asked about has an id. Nothing goes unless some element
  // is asked about (an id-less child of a defs) or some defs holds no element
  // to begin with: only then can a defs lose a child or be empty.
  bool any_asked = false, any_empty_defs = false, ids_asked = false;
  walk([&](XmlElement& e, const Frame& f) {
    any_asked = any_asked || f.asked;
    any_empty_defs = any_empty_defs || (f.defs && !has_element_child(e));
    ids_asked = ids_asked || (f.asked && attr_value(e, "id"));
  });
  if (!any_asked && !any_empty_defs) return false;
  std::optional<References> refs;
  if (ids_asked) refs.emplace(root);
  std::unordered_set<const XmlElement*> holds_used;
  bool changed = false;
  walk([&](XmlElement& e, const Frame& f) {
    if (f.asked) {
      const std::string_view name = e.name;
      bool used = name == "style" || name == "script";
      if (!used && refs) {
        const auto id = attr_value(e, "id");
        used = id && refs->referenced(*id);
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
                 return c && std::string_view(c->name) == "defs" && !has_element_child(*c);
               }) > 0;
  });
  return changed;
}

bool remove_empty_containers(XmlElement& root, const PluginArgs&) {
  // Removals start at a container (the root aside) that holds only ignorable
  // nodes and spread up from there: without one there is nothing to do.
  bool any_empty = false;
  walk_mut(root, [&](XmlElement& e) {
    if (any_empty || &e == &root) return;
    any_empty = std::all_of(e.children.begin(), e.children.end(), is_ignorable) && is_container(e);
  });
  if (!any_empty) return false;
  // Removing an element moves its later siblings up, which a sheet that
  // selects by place would notice; a filter paints its region without any
  // content, and a sheet may give one to any container.
  const std::optional<std::string> sheets = style_sheets_text(root);
  if (!sheets || sheet_may_select_by_place(*sheets, false) || sheet_may_declare(*sheets, "filter", value_not_none)) {
    return false;
  }

  // Every element with its parent and the count of its children that are not
  // ignorable, in breadth-first order; and the ids that an element with a
  // filter of its own draws by href (a use draws nothing without its target).
  struct Info {
    XmlElement* e;
    std::size_t parent;
    std::size_t live = 0;
    bool removed = false;
    bool lost_child = false;
  };
  std::vector<Info> all{{&root, 0}};
  std::unordered_set<std::string_view> filtered_targets;
  for (std::size_t k = 0; k < all.size(); ++k) {
    for (XmlNode& n : all[k].e->children) {
      if (XmlElement* c = n.element()) all.push_back({c, k});
      all[k].live += is_ignorable(n) ? 0 : 1;
    }
    const std::optional<std::string_view> href = attr_value(*all[k].e, "href");
    if (href && href->starts_with('#') && has_filter(*all[k].e)) filtered_targets.insert(href->substr(1));
  }

  // An empty clipPath, mask, pattern or marker that something refers to
  // stays: removing it would show what it hides or clips away. A reference
  // counts while the element holding it stays; style sheets hold theirs for good.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_id;  // referable containers
  for (std::size_t k = 1; k < all.size(); ++k) {
    if (!is_referable_container(*all[k].e)) continue;
    if (const auto id = attr_value(*all[k].e, "id")) by_id[*id].push_back(k);
  }
  // Counted only when a referable container has an id to ask about.
  std::optional<References> refs;
  if (!by_id.empty()) refs.emplace(root);
  // An empty container with a filter of its own, or drawn by an element
  // with one, stays; so does one directly below a switch, which draws the
  // first of its children that passes its tests.
  auto removable = [&](std::size_t k) {
    const Info& i = all[k];
    if (k == 0 || i.removed || i.live > 0 || !is_container(*i.e)) return false;
    if (!removal_keeps_choice(*all[i.parent].e) || has_filter(*i.e)) return false;
    const auto id = attr_value(*i.e, "id");
    if (id && filtered_targets.count(*id)) return false;
    if (!is_referable_container(*i.e)) return true;
    return !id || !refs->referenced(*id);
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
    if (refs) refs->drop_held_by(*all[k].e, [&](std::string_view id) {
      if (auto it = by_id.find(id); it != by_id.end()) {
        for (std::size_t x : it->second) {
          if (removable(x)) todo.push_back(x);
        }
      }
    });
  }
  if (!changed) return false;
  std::unordered_set<const XmlElement*> gone;
  for (const Info& i : all) {
    if (i.removed) gone.insert(i.e);
  }
  // Deepest first: erasing moves the siblings, whose subtrees are done by then.
  for (std::size_t k = all.size(); k-- > 0;) {
    if (all[k].removed || !all[k].lost_child) continue;
    std::erase_if(all[k].e->children, [&](const XmlNode& n) {
      const XmlElement* c = n.element();
      return c && gone.count(c);
    });
  }
  return true;
}

bool merge_paths(XmlElement& root, const PluginArgs&) {
  // Style sheets that could tell the paths of a run apart, or stroke them,
  // leave every path as it is.
  std::size_t budget = tree_read_cost(root) + kStyleRereadCost;
  bool sheets_keep_runs = true;
  walk_mut(root, [&](XmlElement& e) {
    if (!sheets_keep_runs || !has_plain_local_name(e.name, "style")) return;
    const std::optional<std::string> text = element_text_within(e, budget);
    sheets_keep_runs = text && sheet_keeps_runs(*text);
  });
  if (!sheets_keep_runs) return false;

  std::unordered_set<std::string_view> reused;  // ids that use elements draw
  walk_mut(root, [&](XmlElement& e) {
    if (!has_plain_local_name(e.name, "use")) return;
    for (const XmlAttribute& a : e.attributes) {
      if (a.name == "href" && a.value.starts_with('#')) reused.insert(std::string_view(a.value).substr(1));
    }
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
    if (!has_plain_local_name(e.name, "switch") && !state.reused) changed |= merge_children(e, state);
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back({c, state});
    }
  }
  return changed;
}

bool sort_defs_children(XmlElement& root, const PluginArgs&) {
  bool changed = false;
  walk_mut(root, [&](XmlElement& e) {
    if (!has_plain_local_name(e.name, "defs")) return;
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
  // Each element's id with the element, then in byte order, so that equal
  // ids sit together and become one.
  struct Owned {
    std::string_view id;
    XmlElement* e;
    std::uint64_t key = 0;  // the first eight bytes of id, as a number of their order
    std::size_t index = 0;  // into ids
    bool doomed = false;
  };
  std::vector<Owned> owned;
  walk_mut(root, [&](XmlElement& e) {
    if (const auto id = attr_value(e, "id")) owned.push_back({*id, &e, leading_bytes_key(*id)});
  });
  if (owned.empty()) return false;
  // A sheet that tests the id attribute ([id], [id^=a], ...) may select an
  // element by its id, as #a does: then every id stays, and so does every id
  // when the sheets cannot be read.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") != AttributeTest::none) {
    return false;
  }
  // Most ids part within their first eight bytes: one comparison of numbers.
  std::stable_sort(owned.begin(), owned.end(), [](const Owned& a, const Owned& b) {
    return a.key != b.key ? a.key < b.key : a.id < b.id;
  });
  std::vector<std::string_view> ids;
  ids.reserve(owned.size());
  for (Owned& o : owned) {
    if (ids.empty() || ids.back() != o.id) ids.push_back(o.id);
    o.index = ids.size() - 1;
  }

  // An id stays when "#" directly followed by it occurs anywhere in the
  // document: in an attribute value, a text, a comment or a processing
  // instruction, each read as it is meant, not as written (an id holding "&"
  // is written "&amp;" and still named by "#" and itself). The texts
  // url("#X") and url('#X') hold "#X" themselves, so that one search covers
  // them. Each value is searched on its own: no match runs from one into the
  // next.
  auto feed_tree = [&](auto&& feed) {
    walk_mut(root, [&](XmlElement& e) {
      for (const XmlAttribute& a : e.attributes) feed(a.value);
      for (const XmlNode& n : e.children) {
        if (const auto* t = std::get_if<XmlText>(&n.value)) feed(t->text);
        if (const auto* cd = std::get_if<XmlCData>(&n.value)) feed(cd->text);
        if (const auto* c = std::get_if<XmlComment>(&n.value)) feed(c->text);
        if (const auto* pi = std::get_if<XmlProcessingInstruction>(&n.value)) feed(pi->data.value_or(""));
      }
    });
  };
  // Only a "#" followed by a byte that begins some id can name one: the ids
  // that begin with byte c are named[begins[c], begins[c + 1]) (they are
  // sorted). An empty id is named by any "#".
  const bool empty_id = ids.front().empty();
  const std::span<const std::string_view> named = std::span<const std::string_view>(ids).subspan(empty_id ? 1 : 0);
  std::array<std::uint32_t, 257> begins{};
  for (const std::string_view id : named) ++begins[static_cast<unsigned char>(id[0]) + 1];
  for (std::size_t c = 1; c < begins.size(); ++c) begins[c] += begins[c - 1];
  bool any_hash = false;
  // Calls `found(after, first, last)` for each "#" of `text` followed by a
  // byte that begins the ids named[first, last), `after` being the text
  // after the "#"; stops when `found` returns false.
  auto for_each_candidate = [&](std::string_view text, auto&& found) {
    std::size_t at = text.find('#');
    while (at != std::string_view::npos) {
      any_hash = true;
      if (at + 1 == text.size()) return;
      const auto c = static_cast<unsigned char>(text[at + 1]);
      if (begins[c] != begins[c + 1] && !found(text.substr(at + 1), begins[c], begins[c + 1])) return;
      // The next "#" is often the very next byte (a run of them).
      at = c == '#' ? at + 1 : text.find('#', at + 2);
    }
  };
  std::vector<bool> found_named(named.size(), false);
  // Either search below may give up past a bound on its work; the automaton,
  // whose cost is one step per byte fed, then decides.
  bool decided = false;
  if (named.size() <= kFewIds) {
    // A few ids are held against the text after each "#" that may name one,
    // which costs less than building the automaton.
    std::size_t left = named.size();
    std::size_t candidates = 0;
    decided = true;
    feed_tree([&](std::string_view text) {
      if (!decided || (left == 0 && (any_hash || !empty_id))) return;
      for_each_candidate(text, [&](std::string_view after, std::uint32_t first, std::uint32_t last) {
        if (++candidates > kFewIdCandidates) {
          decided = false;
          return false;
        }
        for (std::uint32_t i = first; i < last; ++i) {
          if (!found_named[i] && after.starts_with(named[i])) {
            found_named[i] = true;
            --left;
          }
        }
        return left > 0;
      });
    });
  } else {
    // The text after each "#" that may name an id, cut to the length of the
    // longest id: an id occurs after a "#" exactly when it begins one of
    // them. Once those are sorted, the ones an id begins stand together from
    // the place where the id itself would go, so one merge of the two sorted
    // lists marks every id. That costs less than building the automaton, but
    // takes room for every such "#" and a sort whose comparisons grow with
    // the length of the ids: past bounds set by the size of the text, checked
    // as the entries are made, the automaton takes over.
    std::size_t longest = 0;
    for (const std::string_view id : named) longest = std::max(longest, id.size());
    struct After {
      std::uint64_t key;  // leading_bytes_key(text)
      std::string_view text;
    };
    std::size_t fed = 0;
    feed_tree([&](std::string_view text) { fed += text.size(); });
    const std::size_t most_entries = (fed / 4 + 65536) / sizeof(After);
    const std::size_t most_kept = 4 * fed + 65536;
    std::vector<After> after;
    std::size_t kept = 0;
    decided = true;
    feed_tree([&](std::string_view text) {
      if (!decided) return;
      for_each_candidate(text, [&](std::string_view rest, std::uint32_t, std::uint32_t) {
        rest = rest.substr(0, longest);
        kept += rest.size();
        if (after.size() == most_entries || kept > most_kept) {
          decided = false;
          return false;
        }
        if (after.size() == after.capacity()) {
          after.reserve(std::min(most_entries, std::max<std::size_t>(64, 2 * after.size())));
        }
        after.push_back({leading_bytes_key(rest), rest});
        return true;
      });
    });
    if (decided) {
      std::sort(after.begin(), after.end(), [](const After& a, const After& b) {
        return a.key != b.key ? a.key < b.key : a.text < b.text;
      });
      std::size_t j = 0;
      for (std::size_t i = 0; i < named.size(); ++i) {
        while (j < after.size() && after[j].text < named[i]) ++j;
        found_named[i] = j < after.size() && after[j].text.starts_with(named[i]);
      }
    }
  }
  if (!decided) {
    TextMatcher matcher(named, '#');
    any_hash = false;
    feed_tree([&](std::string_view text) {
      any_hash = any_hash || text.find('#') != std::string_view::npos;
      matcher.feed(text);
    });
    found_named = matcher.occurring();
  }
  std::vector<bool> referenced;
  referenced.reserve(ids.size());
  if (empty_id) referenced.push_back(any_hash);
  referenced.insert(referenced.end(), found_named.begin(), found_named.end());
  // The ids are views into the tree: decide every element first, then remove.
  bool changed = false;
  for (Owned& o : owned) {
    o.doomed = !referenced[o.index];
    changed |= o.doomed;
  }
  for (const Owned& o : owned) {
    if (o.doomed) {
      std::erase_if(o.e->attributes, [](const XmlAttribute& a) { return a.name == "id"; });
    }
  }
  return changed;
}

bool prefix_ids(XmlElement& root, const PluginArgs& args) {
  const json::JsonValue* given = args.params.find("prefix");
  const std::string prefix = given && given->is_string() ? given->as_string() : std::string("prefix");
  // A sheet that tests the value of the id attribute ([id=a], [id^=a], ...)
  // would select other elements once the ids change, and so may a sheet that
  // cannot be read: then every id stays as it is.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") == AttributeTest::value) {
    return false;
  }

  std::vector<std::string> old_ids;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (a.name != "id") continue;
      old_ids.push_back(a.value);
      a.value.insert(0, prefix);
      break;
    }
  });
  if (old_ids.empty()) return false;

  // Only references follow, each naming an old id whole: url(#X) (and the
  // bare url(X)) in any attribute, an href of #X, and in style sheets url(#X)
  // and #X in selectors. A colour such as #2a78c1 is no reference.
  const std::unordered_set<std::string_view> known(old_ids.begin(), old_ids.end());
  auto is_known = [&](std::string_view text, std::size_t begin, std::size_t end) {
    return end > begin && known.count(text.substr(begin, end - begin)) > 0;
  };
  std::vector<std::size_t> places;
  auto add_urls = [&](std::string_view v) {
    for_each_url_reference(v, [&](std::size_t begin, std::size_t end) {
      if (is_known(v, begin, end)) places.push_back(begin);
    });
  };
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      const std::string_view v = a.value;
      places.clear();
      if (a.name == "href" && v.starts_with('#') && is_known(v, 1, v.size())) places.push_back(1);
      add_urls(v);
      for_each_bare_url(v, [&](std::size_t begin, std::size_t end) {
        if (is_known(v, begin, end)) places.push_back(begin);
      });
      insert_at(a.value, places, prefix);
    }
    if (!has_plain_local_name(e.name, "style")) return;
    for (XmlNode& n : e.children) {
      std::string* text = nullptr;
      if (auto* t = std::get_if<XmlText>(&n.value)) text = &t->text;
      if (auto* cd = std::get_if<XmlCData>(&n.value)) text = &cd->text;
      if (!text) continue;
      places.clear();
      add_urls(*text);
      for_each_selector_id(*text, [&](std::size_t begin, std::size_t end) {
        if (is_known(*text, begin, end)) places.push_back(begin);
      });
      insert_at(*text, places, prefix);
    }
  });
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
