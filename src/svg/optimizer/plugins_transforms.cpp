// Transform flattening and path data: convertTransform bakes transform
// attributes into path data, convertPathData rewrites every path's d in its
// shortest safe form.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "base/number.h"
#include "pathdata/optimize.h"
#include "pathdata/path.h"
#include "pathdata/transform.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/sheets.h"
#include "svg/facts/shape_geometry.h"
#include "svg/optimizer/plugins.h"
#include "svg/optimizer/plugins_shapes.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// Exactly the identity; a NaN makes a matrix differ from it.
bool is_identity(const AffineMatrix& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// True when every coordinate of the path is a finite number (an overflowing
// or infinite matrix would otherwise print inf or NaN into d).
bool all_finite(const std::vector<Segment>& segments) {
  for (const Segment& s : segments) {
    if (!finite(s.end)) return false;
    if (const CubicControls* c = s.cubic(); c && !(finite(c->c1) && finite(c->c2))) return false;
    if (const QuadControls* q = s.quad(); q && !finite(q->c)) return false;
    if (const ArcControls* a = s.arc(); a && !(std::isfinite(a->rx) && std::isfinite(a->ry))) return false;
  }
  return true;
}

// The path data `d` mapped by `m` and printed, or none when it cannot be read
// or mapped.
std::optional<std::string> transformed_d(std::string_view d, const AffineMatrix& m, std::uint64_t precision) {
  // A path read from text is absolute and carries no options: it prints
  // with none.
  std::vector<Segment> segments;
  if (!parse_segments_into(d, segments) || !transform_segments(segments, m) || !all_finite(segments))
    return std::nullopt;
  // Kept in the tree: printed at its size.
  std::string out = serialize_path(segments, precision, kMinified, kAbsolute, PathFlags{});
  if (!printed_finite(out)) return std::nullopt;
  return out;
}

std::string matrix_text(const AffineMatrix& m) {
  std::string out = "matrix(";
  const auto v = m.values();
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ' ';
    append_shortest_number(out, v[i]);
  }
  out += ')';
  return out;
}

// What baking a matrix into an element and its subtree requires of the
// matrix for the drawing to stay the same: nothing (0), that it keep lengths
// (a stroke is drawn), that it keep axis-aligned boxes axis-aligned (a clip,
// mask or filter above may be sized by the bounding box), or no baking at all.
using Needs = std::uint8_t;
constexpr Needs kNeedRigid = 1;
constexpr Needs kNeedAxisAligned = 2;
constexpr Needs kNoBake = 4;

// Rotations, reflections and translations, to a tolerance far below what a
// stroke width shows.
bool is_rigid(const AffineMatrix& m) {
  constexpr double kTolerance = 1e-6;
  return std::abs(m.a * m.a + m.b * m.b - 1) <= kTolerance && std::abs(m.c * m.c + m.d * m.d - 1) <= kTolerance &&
         std::abs(m.a * m.c + m.b * m.d) <= kTolerance && std::isfinite(m.e) && std::isfinite(m.f);
}

bool fits(const AffineMatrix& m, Needs needs) {
  if (is_identity(m)) return true;
  if (needs & kNoBake) return false;
  if ((needs & kNeedRigid) && !is_rigid(m)) return false;
  if ((needs & kNeedAxisAligned) && !(m.b == 0 && m.c == 0)) return false;
  return true;
}

// What own_needs reads the bit of a property test as.
enum class Bake : std::uint8_t {
  // A stroke, which only a rigid matrix leaves as wide.
  kStroke,
  // Paint by url(), and markers: drawn in the user space that the new
  // coordinates leave.
  kPaintUrl,
  kMarker,
  // A stroke drawn in another space.
  kVectorEffect,
  // Drawn through something in user space that the new coordinates do not
  // move: a clip, a mask or a filter.
  kCut,
};

// The properties that decide where baking is safe.
constexpr PropertyRow<Bake> kBakeRows[] = {
    {Bake::kStroke, {AttributeId::kStroke, value_not_none}},
    {Bake::kPaintUrl, {AttributeId::kFill, value_has_url}},
    {Bake::kPaintUrl, {AttributeId::kStroke, value_has_url}},
    {Bake::kMarker, {AttributeId::kMarker, value_not_none}},
    {Bake::kMarker, {AttributeId::kMarkerStart, value_not_none}},
    {Bake::kMarker, {AttributeId::kMarkerMid, value_not_none}},
    {Bake::kMarker, {AttributeId::kMarkerEnd, value_not_none}},
    // Not inherited, but a group's keeps what it holds from being baked, on
    // the safe side.
    {Bake::kVectorEffect, {AttributeId::kVectorEffect, value_not_none, PropertyTest::kCountedInherited}},
    {Bake::kCut, {AttributeId::kClipPath, value_not_none}},
    {Bake::kCut, {AttributeId::kMask, value_not_none}},
    {Bake::kCut, {AttributeId::kFilter, value_not_none}},
};
constexpr auto kBakeTests = tests_of(kBakeRows);
// The bake tests and the shape drawing tests are asked in one walk, whose
// bits are one 32-bit word.
static_assert(kBakeTests.size() + kShapeDrawingTestCount <= limits::kMostPropertyTests);
constexpr std::uint32_t kStrokeBit = bits_of(kBakeRows, Bake::kStroke);
constexpr std::uint32_t kPaintUrlBits = bits_of(kBakeRows, Bake::kPaintUrl);
constexpr std::uint32_t kMarkerBits = bits_of(kBakeRows, Bake::kMarker);
constexpr std::uint32_t kVectorEffectBit = bits_of(kBakeRows, Bake::kVectorEffect);
constexpr std::uint32_t kCutBits = bits_of(kBakeRows, Bake::kCut);

// Whether the element's own presentation values hold a percentage (opacities aside).
bool has_percentage(const XmlElement& e) {
  auto counts = [](std::string_view name, std::string_view value) {
    return value.find('%') != std::string_view::npos && !name.ends_with("opacity");
  };
  for (const XmlAttribute& a : e.attributes) {
    if (a.name != "style" && a.name != "id" && a.name != "class" && counts(a.name, a.value)) return true;
  }
  // Every name and value read from a style is a piece of its text: without a
  // '%' there, none of them holds one.
  const std::optional<std::string_view> style = attr_value(e, "style");
  if (!style || style->find('%') == std::string_view::npos) return false;
  for (const auto& [name, value] : StyleEntries(style)) {
    if (counts(name, value)) return true;
  }
  return false;
}

// Whether something beside the transform attribute may transform the element.
bool has_other_transform(const XmlElement& e) {
  if (attr_value(e, "transform-origin") || attr_value(e, "transform-box")) return true;
  // As above: no name of the style starts with the word unless its text holds it.
  const std::optional<std::string_view> style = attr_value(e, "style");
  if (!style || !lower_find(*style, "transform")) return false;
  for (const auto& [name, value] : StyleEntries(style)) {
    if (lower_find(name, "transform") == 0) return true;
  }
  return false;
}

struct BakeLimits {
  Needs inner = 0;   // what a matrix baked at the element itself must satisfy
  Needs accept = 0;  // what a matrix handed down from above must satisfy
  // The element's own transform as read here (the identity without one or
  // where it does not read), so that the bake reads it only once.
  AffineMatrix local;
  bool local_read = false;
};

// The limits of the elements bake_limits works out, by element: added in
// any order, then sorted by address once and searched by halving (one block
// of memory, where a hash map would take a node per element).
class LimitsTable {
 public:
  void add(const XmlElement* e, Needs inner) {
    BakeLimits l;
    l.inner = inner;
    entries_.push_back({e, l});
  }
  void seal() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.e < b.e; });
  }
  // The limits of `e`; none when it was not added (or before seal).
  BakeLimits* find(const XmlElement* e) {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), e,
                                     [](const Entry& a, const XmlElement* x) { return a.e < x; });
    return it != entries_.end() && it->e == e ? &it->limits : nullptr;
  }

 private:
  struct Entry {
    const XmlElement* e;
    BakeLimits limits;
  };
  std::vector<Entry> entries_;
};

// An element's own needs, from what may be in effect at it (`bits` below
// kBakeTests.size() those of the bake tests, above them those of the shape
// drawing tests): an element inside a symbol or inside an element referenced
// by href takes its inherited properties from wherever it is used; below a
// clip, mask or filter the bounding box must keep its size.
//
// No matrix but the identity fits kNoBake, whatever needs come with it, and
// needs only ever gather: once an element's own needs hold kNoBake the rest
// of them no longer matter, so the costlier tests (which read its attributes
// and style again) are asked only while they do not.
Needs own_needs(const XmlElement& e, const InEffect& in, bool sheet_transforms, const ShapeSheet& shape_sheet) {
  constexpr std::uint32_t kBakeMask = (std::uint32_t{1} << kBakeTests.size()) - 1;
  const std::uint32_t b = in.bits & kBakeMask;
  const bool cut = b & kCutBits;
  const bool boxed = in.above & kCutBits;
  const bool shape = e.has(kGeometry);
  Needs own = 0;
  if (!shape && !e.has(kTransformContainer)) own |= kNoBake;
  if (e.has(kUntransformedContent) || in.used_elsewhere || sheet_transforms || cut || (b & kVectorEffectBit)) {
    own |= kNoBake;
  }
  if (shape) {
    if (b & (kPaintUrlBits | kMarkerBits)) own |= kNoBake;
    if (b & kStrokeBit) own |= kNeedRigid;
    // An animation of it would start from other coordinates.
    for (const XmlNode& n : e.children) {
      const XmlElement* c = n.element();
      if (c && !c->has(kDescriptive)) own |= kNoBake;
    }
  }
  if (boxed) own |= kNeedAxisAligned;
  if (!(own & kNoBake)) {
    if (has_percentage(e) || has_other_transform(e)) {
      own |= kNoBake;
    } else if (shape && !e.is(ElementKind::kPath)) {
      if (!path_form_keeps_drawing(e, in.bits >> kBakeTests.size(), shape_sheet)) own |= kNoBake;
    }
  }
  return own;
}

// The pass up below each top: a container bakes only what every element
// below it can take; a shape's own children (a title) keep their say as
// before. Each element's transform is read here, once.
void gather_needs_up(std::span<XmlElement* const> tops, LimitsTable& limits) {
  for (XmlElement* top : tops) {
    walk_post_mut(*top, [&](XmlElement& e) {
      // Every element below a top is wanted, so each is in the table.
      BakeLimits& l = *limits.find(&e);
      Needs below = 0;
      for (const XmlNode& n : e.children) {
        if (const XmlElement* c = n.element()) below |= limits.find(c)->accept;
      }
      if (!e.has(kGeometry)) l.inner |= below;
      l.accept = l.inner | below;
      AffineMatrix local;
      if (const auto text = attr_value(e, "transform")) {
        if (auto parsed = parse_transform(*text)) local = *parsed;
      }
      l.local = local;
      l.local_read = true;
      if (!fits(local, l.inner) || e.has(kOwnSpace)) l.accept |= kNoBake;
    });
  }
}

// What baking requires at every element at or below a transform attribute
// (at every element when `everything`), found in one pass down (inherited
// state) and one pass up (each subtree's needs). Elsewhere every matrix is
// the identity, which fits any needs.
LimitsTable bake_limits(XmlElement& root, bool everything) {
  const std::optional<std::string> sheets = style_sheets_text(root);
  const ShapeSheet shape_sheet(sheets);
  // Both sets of properties in one walk: each test's bit is found on its
  // own, so the shape tests simply take the bits after the bake tests.
  std::array<PropertyTest, kBakeTests.size() + kShapeDrawingTestCount> tests;
  std::ranges::copy(shape_drawing_tests(), std::ranges::copy(kBakeTests, tests.begin()).out);
  // A style sheet that speaks of transforms may move anything.
  const bool sheet_transforms = !sheets || lower_find(*sheets, "transform");

  // The wanted elements whose parent is not: the tops of disjoint subtrees.
  std::vector<XmlElement*> tops;
  auto wanted = [&](XmlElement& e, bool parent_wanted) {
    if (parent_wanted) return true;
    if (!everything && !attr_value(e, "transform")) return false;
    tops.push_back(&e);
    return true;
  };
  LimitsTable limits;
  for_each_in_effect(root, tests, sheets, wanted, [&](XmlElement& e, const InEffect& in) {
    limits.add(&e, own_needs(e, in, sheet_transforms, shape_sheet));
  });
  limits.seal();
  gather_needs_up(tops, limits);
  return limits;
}

}  // namespace

namespace convert_transforms {

void visit(XmlElement& start, const AffineMatrix& parent, std::uint64_t precision,
           std::optional<std::uint64_t> float_precision, bool& changed) {
  // Without a transform anywhere every matrix is the identity: nothing to do.
  bool any_transform = !is_identity(parent);
  walk_mut(start, [&](XmlElement& e) { any_transform = any_transform || attr_value(e, "transform"); });
  if (!any_transform) return;
  LimitsTable limits = bake_limits(start, !is_identity(parent));
  struct Item {
    XmlElement* e;
    AffineMatrix m;  // the matrix it stands under
  };
  InlineStack<Item, 16> todo{{&start, parent}};
  while (!todo.empty()) {
    auto [e, m0] = todo.back();
    todo.pop_back();
    // What the element is, told before it may become a path.
    const bool shape = e->has(kGeometry);
    const bool is_path = e->is(ElementKind::kPath);
    const bool container = e->has(kTransformContainer);
    const BakeLimits* known = limits.find(e);
    AffineMatrix local;
    const std::optional<std::string_view> transform_text = attr_value(*e, "transform");
    if (known && known->local_read) {
      local = known->local;  // its transform attribute is as bake_limits read it
    } else if (transform_text) {
      if (auto parsed = parse_transform(*transform_text)) local = *parsed;
    }
    const AffineMatrix m = multiply_affine(m0, local);
    // Limits are known where a matrix other than the identity can reach;
    // the identity fits any needs.
    const Needs needs = is_identity(m) ? 0 : known ? known->inner : kNoBake;

    bool geometry_failed = false;
    if (!is_identity(m) && shape && !fits(m, needs)) {
      geometry_failed = true;  // baking would change how it is drawn
    } else if (!is_identity(m)) {
      if (is_path) {
        if (const std::string* d = e->attr("d")) {
          if (auto out = transformed_d(*d, m, precision)) {
            changed |= *out != *d;
            *e->attr("d") = std::move(*out);
          } else {
            geometry_failed = true;
          }
        }
      } else if (shape) {
        std::optional<std::string> out;
        if (auto d = shape_to_path_d(*e, float_precision)) out = transformed_d(*d, m, precision);
        if (out) {
          attr_remove(*e, "transform");
          turn_into_path(*e, std::move(*out));
          changed = true;
        } else {
          geometry_failed = true;
        }
      }
    }

    AffineMatrix for_children;  // the identity
    if (shape) {
      for_children = m;
      if (geometry_failed) {
        // The geometry keeps its coordinates, so the element keeps the whole
        // matrix it stands under; with nothing baked above it that is its own
        // transform, left as written.
        if (!is_identity(m0)) {
          e->set_attr("transform", matrix_text(m));
          changed = true;
        }
      } else if (transform_text) {
        attr_remove(*e, "transform");
        changed = true;
      }
    } else if (container) {
      if (fits(m, needs)) {
        for_children = m;
        if (transform_text) {
          attr_remove(*e, "transform");
          changed = true;
        }
      } else if (!is_identity(m0)) {
        // Only where rounding makes a product of fitting matrices miss.
        e->set_attr("transform", matrix_text(m));
        changed = true;
      }
    }

    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.emplace_back(c, for_children);
    }
  }
}

}  // namespace convert_transforms

namespace handlers {

bool convert_transform(XmlElement& root, const PluginArgs& args) {
  bool changed = false;
  convert_transforms::visit(root, AffineMatrix{}, args.precision, args.float_precision, changed);
  return changed;
}

bool convert_path_data(XmlElement& root, const PluginArgs& args) {
  bool changed = false;
  // The profile is read once for all paths.
  const Result<PathFlags> safe = parse_optimize_flags("safe");
  if (!safe) return false;
  // One segment list and one text serve every path in turn, so that a path
  // costs no allocations once they have room.
  std::vector<Segment> segments;
  std::string out;
  walk_mut(root, [&](XmlElement& e) {
    if (!e.is(ElementKind::kPath)) return;
    std::string* d = e.attr("d");
    if (!d) return;
    if (!parse_segments_into(*d, segments) || !optimize_segments(segments, *safe)) return;
    // A path read from text is absolute and carries no options of its own:
    // it prints with the profile's.
    serialize_path_into(out, segments, args.precision, kMinified, kAbsolute, *safe);
    // Numbers beyond the float range would be written as inf; such data stays.
    if (printed_finite(out) && out != *d) {
      d->assign(out);
      changed = true;
    }
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
