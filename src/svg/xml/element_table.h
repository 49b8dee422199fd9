// The SVG element names the code knows, once: each a kind of its own with the
// traits that the reader, the writer, the plugins and the reports ask about.
// An element's kind is found from its local name when the element is made
// or renamed and kept in XmlElement::kind, so every test of what an element
// is reads one byte; no code outside this table compares an element name
// with one of these names as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/name_table.h"

namespace lirk::svg {

// What an element of a kind is, as far as the code asks.
enum ElementTrait : std::uint16_t {
  // One of the 28 names the validation report knows (no filter primitives,
  // no foreignObject): any other gets its warning.
  kKnownElement = 1 << 0,
  // The six basic shapes that have path data of their own (rect, circle,
  // ellipse, line, polyline, polygon): what shape conversion turns into
  // paths, what the metrics measure besides paths, what the info report
  // counts as shapes.
  kBasicShape = 1 << 1,
  // The elements whose geometry a transform may be baked into: path and the
  // basic shapes.
  kGeometry = 1 << 2,
  // The containers through which convertTransform hands a matrix down: svg,
  // g, defs, clipPath, mask, pattern, symbol, marker.
  kTransformContainer = 1 << 3,
  // The containers removeEmptyContainers may delete: g, defs, clipPath,
  // mask, pattern, symbol, marker.
  kEmptyRemovable = 1 << 4,
  // The containers that something refers to by url() and that draw nothing
  // when empty, so that removing a referred one changes what the reference
  // shows (an empty clip or mask hides all): clipPath, mask, pattern, marker.
  kReferableResource = 1 << 5,
  // The containers whose content is drawn only where it is referenced, in
  // the user space of the referencing element, or in a viewport of its own:
  // svg, defs, clipPath, mask, pattern, symbol, marker.
  kOwnSpace = 1 << 6,
  // Those of kOwnSpace whose transform attribute, if any, is not a
  // transform of their content (clipPath's is).
  kUntransformedContent = 1 << 7,
  // The element draws only the first of its children that passes its tests
  // (switch): removing or merging one of them may bring another into view.
  kDrawsOneChild = 1 << 8,
  // The elements whose character data is drawn as glyphs, white space
  // included: text, tspan, textPath.
  kTextContent = 1 << 9,
  // The children that do not change how their parent is drawn: title, desc,
  // metadata.
  kDescriptive = 1 << 10,
  // The elements that markers are drawn on: path, line, polyline, polygon.
  kMarkable = 1 << 11,
  // The elements that act wherever they stand, drawn or not, inside defs or
  // a hidden group alike: a style sheet styles the whole document, a script
  // runs. Removing one changes the document even where nothing refers to it.
  kActsAnywhere = 1 << 12,
  // The elements whose g children are drawn as groups, where a g is content
  // that renders: svg, g, a, defs, symbol, marker, mask, pattern, switch.
  // An a stands for the content model of its parent, so an a inside text
  // content draws no group (the walk that asks knows where it stands); a
  // switch draws only one of them (kDrawsOneChild). Any other parent draws
  // no g child: a clipPath takes shapes and text, text content text
  // content, a gradient its stops, a filter its primitives, and an element
  // the table does not know is not SVG content at all. Unwrapping a group
  // there would draw what it holds.
  kDrawsGroups = 1 << 13,
};

// Every name of the table, in ascending byte order (checked where compiled),
// with its traits. X(enumerator, name, traits).
#define LIRK_SVG_ELEMENT_KINDS(X)                                                                                    \
  X(kA, "a", kKnownElement | kDrawsGroups)                                                                           \
  X(kCircle, "circle", kKnownElement | kBasicShape | kGeometry)                                                      \
  X(kClipPath, "clipPath", kKnownElement | kTransformContainer | kEmptyRemovable | kReferableResource | kOwnSpace)   \
  X(kDefs, "defs",                                                                                                   \
    kKnownElement | kTransformContainer | kEmptyRemovable | kOwnSpace | kUntransformedContent | kDrawsGroups)        \
  X(kDesc, "desc", kKnownElement | kDescriptive)                                                                     \
  X(kEllipse, "ellipse", kKnownElement | kBasicShape | kGeometry)                                                    \
  X(kG, "g", kKnownElement | kTransformContainer | kEmptyRemovable | kDrawsGroups)                                   \
  X(kImage, "image", kKnownElement)                                                                                  \
  X(kLine, "line", kKnownElement | kBasicShape | kGeometry | kMarkable)                                              \
  X(kLinearGradient, "linearGradient", kKnownElement)                                                                \
  X(kMarker, "marker",                                                                                               \
    kKnownElement | kTransformContainer | kEmptyRemovable | kReferableResource | kOwnSpace | kUntransformedContent | \
        kDrawsGroups)                                                                                                \
  X(kMask, "mask",                                                                                                   \
    kKnownElement | kTransformContainer | kEmptyRemovable | kReferableResource | kOwnSpace | kUntransformedContent | \
        kDrawsGroups)                                                                                                \
  X(kMetadata, "metadata", kKnownElement | kDescriptive)                                                             \
  X(kPath, "path", kKnownElement | kGeometry | kMarkable)                                                            \
  X(kPattern, "pattern",                                                                                             \
    kKnownElement | kTransformContainer | kEmptyRemovable | kReferableResource | kOwnSpace | kUntransformedContent | \
        kDrawsGroups)                                                                                                \
  X(kPolygon, "polygon", kKnownElement | kBasicShape | kGeometry | kMarkable)                                        \
  X(kPolyline, "polyline", kKnownElement | kBasicShape | kGeometry | kMarkable)                                      \
  X(kRadialGradient, "radialGradient", kKnownElement)                                                                \
  X(kRect, "rect", kKnownElement | kBasicShape | kGeometry)                                                          \
  X(kScript, "script", kKnownElement | kActsAnywhere)                                                                \
  X(kStop, "stop", kKnownElement)                                                                                    \
  X(kStyle, "style", kKnownElement | kActsAnywhere)                                                                  \
  X(kSvg, "svg", kKnownElement | kTransformContainer | kOwnSpace | kUntransformedContent | kDrawsGroups)             \
  X(kSwitch, "switch", kDrawsOneChild | kDrawsGroups)                                                                \
  X(kSymbol, "symbol",                                                                                               \
    kKnownElement | kTransformContainer | kEmptyRemovable | kOwnSpace | kUntransformedContent | kDrawsGroups)        \
  X(kText, "text", kKnownElement | kTextContent)                                                                     \
  X(kTextPath, "textPath", kTextContent)                                                                             \
  X(kTitle, "title", kKnownElement | kDescriptive)                                                                   \
  X(kTspan, "tspan", kKnownElement | kTextContent)                                                                   \
  X(kUse, "use", kKnownElement)

// The kind of an element: one of the table's names, or kOther for any other
// local name (the empty one included).
enum class ElementKind : std::uint8_t {
  kOther,
#define LIRK_ELEMENT_ENUMERATOR(id, name, traits) id,
  LIRK_SVG_ELEMENT_KINDS(LIRK_ELEMENT_ENUMERATOR)
#undef LIRK_ELEMENT_ENUMERATOR
};

namespace element_table {

struct Entry {
  ElementKind kind;
  std::string_view name;
  std::uint16_t traits;
};

inline constexpr Entry kEntries[] = {{ElementKind::kOther, {}, 0},
#define LIRK_ELEMENT_ENTRY(id, name, traits) {ElementKind::id, name, static_cast<std::uint16_t>(traits)},
                                     LIRK_SVG_ELEMENT_KINDS(LIRK_ELEMENT_ENTRY)
#undef LIRK_ELEMENT_ENTRY
};
inline constexpr std::size_t kCount = std::size(kEntries);

static_assert(name_table::rows_in_order(kEntries, &Entry::kind),
              "the element table is kept in ascending byte order of name, each name once");

// The lookup: a hash of a name's size and its first and last bytes picks a
// slot of an open table (name_table::NameSlots). The reader looks up every
// element it makes: the bare round trip over Tango and a quarter of Breeze
// takes 0.8M instructions more for it (0.09%), where a search by halving the
// sorted table took 9.5M (1.0%).
inline constexpr std::size_t kSlots = 64;

constexpr std::size_t slot_of(std::string_view name) {
  if (name.empty()) return 0;
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  return (name.size() + first * 3 + last * 2) % kSlots;
}

inline constexpr name_table::NameSlots<Entry, kCount, kSlots, slot_of> kLookup{kEntries};

}  // namespace element_table

// The kind of the local name `name` (compared byte for byte).
constexpr ElementKind element_kind(std::string_view name) {
  return element_table::kEntries[element_table::kLookup.find(name)].kind;
}

// The name of a kind; empty for kOther.
constexpr std::string_view element_name(ElementKind kind) {
  return element_table::kEntries[static_cast<std::size_t>(kind)].name;
}

// Whether elements of `kind` have `trait`.
constexpr bool has_trait(ElementKind kind, ElementTrait trait) {
  return (element_table::kEntries[static_cast<std::size_t>(kind)].traits & trait) != 0;
}

// Calls `f(kind)` for every kind of the table that has `trait`, in the
// table's order.
template <class F>
constexpr void for_each_kind_with(ElementTrait trait, F&& f) {
  for (std::size_t i = 1; i < element_table::kCount; ++i) {
    if (element_table::kEntries[i].traits & trait) f(element_table::kEntries[i].kind);
  }
}

// The place of `kind` among the kinds that have `trait`, in the table's
// order; for a kind without it, the count of those kinds.
constexpr std::size_t trait_rank(ElementKind kind, ElementTrait trait) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < element_table::kCount; ++i) {
    if (element_table::kEntries[i].kind == kind && (element_table::kEntries[i].traits & trait)) return n;
    if (element_table::kEntries[i].traits & trait) ++n;
  }
  return n;
}

// The number of kinds that have `trait`.
constexpr std::size_t count_with(ElementTrait trait) {
  std::size_t n = 0;
  for_each_kind_with(trait, [&](ElementKind) { ++n; });
  return n;
}

// Whether the kinds that have `trait` are exactly `kinds`, each named once.
constexpr bool kinds_with_are(ElementTrait trait, std::initializer_list<ElementKind> kinds) {
  return name_table::rows_with_are(element_table::kEntries, trait, kinds);
}

// Each trait's members, written out once more beside the rows: a row that
// gains or loses a trait by mistake stops the build here, where a count of
// members would let a trait move from one row to another. A trait given to a
// new row is added to its list here too.
namespace element_table::members {
using enum ElementKind;
static_assert(kinds_with_are(kKnownElement, {kSvg,      kG,        kDefs,  kPath,           kRect,
                                             kCircle,   kEllipse,  kLine,  kPolyline,       kPolygon,
                                             kText,     kTspan,    kImage, kStyle,          kScript,
                                             kMetadata, kDesc,     kTitle, kLinearGradient, kRadialGradient,
                                             kStop,     kClipPath, kMask,  kPattern,        kSymbol,
                                             kUse,      kMarker,   kA}),
              "kKnownElement: the rows that have it differ from the list here");
static_assert(kinds_with_are(kBasicShape, {kRect, kCircle, kEllipse, kLine, kPolyline, kPolygon}),
              "kBasicShape: the rows that have it differ from the list here");
static_assert(kinds_with_are(kGeometry, {kPath, kRect, kLine, kCircle, kEllipse, kPolyline, kPolygon}),
              "kGeometry: the rows that have it differ from the list here");
static_assert(kinds_with_are(kTransformContainer, {kSvg, kG, kDefs, kClipPath, kMask, kPattern, kSymbol, kMarker}),
              "kTransformContainer: the rows that have it differ from the list here");
static_assert(kinds_with_are(kEmptyRemovable, {kG, kDefs, kClipPath, kMask, kPattern, kSymbol, kMarker}),
              "kEmptyRemovable: the rows that have it differ from the list here");
static_assert(kinds_with_are(kReferableResource, {kClipPath, kMask, kPattern, kMarker}),
              "kReferableResource: the rows that have it differ from the list here");
static_assert(kinds_with_are(kOwnSpace, {kSvg, kDefs, kClipPath, kMask, kPattern, kSymbol, kMarker}),
              "kOwnSpace: the rows that have it differ from the list here");
static_assert(kinds_with_are(kUntransformedContent, {kSvg, kDefs, kMask, kPattern, kSymbol, kMarker}),
              "kUntransformedContent: the rows that have it differ from the list here");
static_assert(kinds_with_are(kDrawsOneChild, {kSwitch}),
              "kDrawsOneChild: the rows that have it differ from the list here");
static_assert(kinds_with_are(kTextContent, {kText, kTspan, kTextPath}),
              "kTextContent: the rows that have it differ from the list here");
static_assert(kinds_with_are(kDescriptive, {kTitle, kDesc, kMetadata}),
              "kDescriptive: the rows that have it differ from the list here");
static_assert(kinds_with_are(kMarkable, {kPath, kLine, kPolyline, kPolygon}),
              "kMarkable: the rows that have it differ from the list here");
static_assert(kinds_with_are(kActsAnywhere, {kStyle, kScript}),
              "kActsAnywhere: the rows that have it differ from the list here");
static_assert(kinds_with_are(kDrawsGroups, {kSvg, kG, kA, kDefs, kSymbol, kMarker, kMask, kPattern, kSwitch}),
              "kDrawsGroups: the rows that have it differ from the list here");
}  // namespace element_table::members

static_assert(element_kind("clipPath") == ElementKind::kClipPath && element_kind("clippath") == ElementKind::kOther &&
              element_kind("") == ElementKind::kOther && element_name(ElementKind::kUse) == "use");

}  // namespace lirk::svg
