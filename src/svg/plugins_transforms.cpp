// Transform flattening and path data: convertTransform bakes transform
// attributes into path data, convertPathData rewrites every path's d in its
// shortest safe form.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pathdata/optimize.h"
#include "pathdata/path.h"
#include "pathdata/shapes.h"
#include "pathdata/transform.h"
#include "svg/element.h"
#include "svg/plugins.h"
#include "svg/shapes_svg.h"

namespace lirk::svg {

namespace {

constexpr std::array<std::string_view, 7> kTransformShapeNames{"path",    "rect",     "line",   "circle",
                                                               "ellipse", "polyline", "polygon"};
constexpr std::array<std::string_view, 8> kTransformContainerNames{"svg",     "g",      "defs",  "clipPath",
                                                                   "mask",    "pattern", "symbol", "marker"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Exactly the identity; a NaN makes a matrix differ from it.
bool is_identity(const AffineMatrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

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

// True when printed path data holds no infinite or NaN number. The printer
// writes those as inf and NaN, and no path command uses the letters i or N;
// a relative step between two far-apart finite points can still overflow.
bool printed_finite(std::string_view d) { return d.find_first_of("iN") == std::string_view::npos; }

// The path data `d` mapped by `m` and printed, or none when it cannot be read
// or mapped.
std::optional<std::string> transformed_d(std::string_view d, const AffineMatrix& m, std::uint64_t precision) {
  auto path = PathDataCore::parse(d);
  if (!path || !transform(*path, m) || !all_finite(path->segments)) return std::nullopt;
  std::string out = serialize_path(path->segments, precision, true, path->relative, path->options);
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

// The elements whose subtree (themselves included) holds only shapes and
// containers, found in one pass from the leaves up.
std::unordered_set<const XmlElement*> pure_elements(XmlElement& root) {
  std::unordered_set<const XmlElement*> pure;
  walk_post_mut(root, [&](XmlElement& e) {
    const std::string_view name = local_name(e.name);
    if (!among(kTransformShapeNames, name) && !among(kTransformContainerNames, name)) return;
    for (const XmlNode& n : e.children) {
      if (const XmlElement* c = n.element(); c && !pure.contains(c)) return;
    }
    pure.insert(&e);
  });
  return pure;
}

}  // namespace

namespace convert_transforms {

void visit(XmlElement& start, const AffineMatrix& parent, std::uint64_t precision,
           std::optional<std::uint64_t> float_precision, bool& changed) {
  const std::unordered_set<const XmlElement*> pure = pure_elements(start);
  std::vector<std::pair<XmlElement*, AffineMatrix>> todo{{&start, parent}};
  while (!todo.empty()) {
    auto [e, m0] = todo.back();
    todo.pop_back();
    const std::string entry_name(local_name(e->name));
    AffineMatrix local;
    const std::optional<std::string_view> transform_text = attr_value(*e, "transform");
    if (transform_text) {
      if (auto parsed = parse_transform(*transform_text)) local = *parsed;
    }
    const AffineMatrix m = multiply_affine(m0, local);

    bool geometry_failed = false;
    if (!is_identity(m)) {
      if (entry_name == "path") {
        if (const std::string* d = e->attr("d")) {
          if (auto out = transformed_d(*d, m, precision)) {
            changed |= *out != *d;
            *e->attr("d") = std::move(*out);
          } else {
            geometry_failed = true;
          }
        }
      } else if (among(kTransformShapeNames, entry_name)) {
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
    if (among(kTransformShapeNames, entry_name)) {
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
    } else if (among(kTransformContainerNames, entry_name) && pure.contains(e)) {
      for_children = m;
      if (transform_text) {
        attr_remove(*e, "transform");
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
  walk_mut(root, [&](XmlElement& e) {
    if (local_name(e.name) != "path") return;
    std::string* d = e.attr("d");
    if (!d) return;
    auto path = PathDataCore::parse(*d);
    if (!path || !optimize(*path, "safe")) return;
    std::string out = serialize_path(path->segments, args.precision, true, path->relative, path->options);
    // Numbers beyond the float range would be written as inf; such data stays.
    if (printed_finite(out) && out != *d) {
      *d = std::move(out);
      changed = true;
    }
  });
  return changed;
}

}  // namespace handlers
}  // namespace lirk::svg
