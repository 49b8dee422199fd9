// The SVG attribute and property names the code knows, once: each an id of
// its own with the traits that the plugins and the cascade ask about, beside
// the element table (svg/xml/element_table.h) and in its shape. A test of
// what a name is looks the name up here (or asks the id a table of tests was
// made with); no code outside this table writes these names as a list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/ascii.h"
#include "base/name_table.h"

namespace lirk::svg {

// What an attribute or property of a name is, as far as the code asks.
enum AttributeTrait : std::uint16_t {
  // The 59 properties that an attribute of the same name also sets (SVG
  // 1.1's presentation attributes), which convertStyleToAttrs may turn from
  // declarations into attributes. Any other name (mix-blend-mode,
  // isolation, the marker and font shorthands, a name in capitals) means
  // nothing as an attribute.
  kPresentation = 1 << 0,
  // The properties whose value passes down to the descendants that give
  // none, as SVG's property table says (SVG 1.1's property index; SVG 2's
  // for the properties it added). The cascade's walk reads a property test
  // as inherited when its property has this trait.
  kInherited = 1 << 1,
  // The fourteen geometry attributes that a shape loses when it becomes a
  // path: x, y, x1, y1, x2, y2, cx, cy, r, rx, ry, width, height, points.
  kShapeGeometry = 1 << 2,
  // The shape geometry that is one length each (all of kShapeGeometry but
  // points): a shape's path form reads each as a number, so a unit or a
  // percentage would be lost, and a style attribute may give one.
  kGeometryLength = 1 << 3,
  // NUMERIC_ATTRIBUTE_NAMES: the 17 attributes whose values
  // cleanupNumericValues always rewrites.
  kAlwaysNumeric = 1 << 4,
  // The stroke details that removeUselessStrokeAndFill removes where the
  // stroke is none: stroke-width, stroke-linecap, stroke-linejoin,
  // stroke-opacity.
  kStrokeDetail = 1 << 5,
  // The properties and attributes that paint a path on its own, or measure
  // or place it as a whole: a path that has one is joined to no other by
  // mergePaths.
  kOwnEffect = 1 << 6,
  // The attributes removeNonInheritableGroupAttrs removes from every g: x,
  // y, width, height.
  kNonInheritableGroupAttr = 1 << 7,
  // The properties each shorthand sets, which a later declaration of the
  // shorthand overrides: font, font-variant, marker, text-decoration,
  // overflow.
  kFontPart = 1 << 8,
  kFontVariantPart = 1 << 9,
  kMarkerPart = 1 << 10,
  kTextDecorationPart = 1 << 11,
  kOverflowPart = 1 << 12,
};

// Every name of the table, in ascending byte order (checked where compiled),
// with its traits. X(enumerator, name, traits).
#define LIRK_SVG_ATTRIBUTE_IDS(X)                                                                               \
  X(kAlignmentBaseline, "alignment-baseline", kPresentation)                                                    \
  X(kBaselineShift, "baseline-shift", kPresentation)                                                            \
  X(kClip, "clip", kPresentation)                                                                               \
  X(kClipPath, "clip-path", kPresentation | kOwnEffect)                                                         \
  X(kClipRule, "clip-rule", kPresentation | kInherited)                                                         \
  X(kColor, "color", kPresentation | kInherited)                                                                \
  X(kColorInterpolation, "color-interpolation", kPresentation | kInherited)                                     \
  X(kColorInterpolationFilters, "color-interpolation-filters", kPresentation | kInherited)                      \
  X(kColorProfile, "color-profile", kPresentation | kInherited)                                                 \
  X(kColorRendering, "color-rendering", kPresentation | kInherited)                                             \
  X(kCursor, "cursor", kPresentation | kInherited)                                                              \
  X(kCx, "cx", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kCy, "cy", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kDirection, "direction", kPresentation | kInherited)                                                        \
  X(kDisplay, "display", kPresentation)                                                                         \
  X(kDominantBaseline, "dominant-baseline", kPresentation)                                                      \
  X(kEnableBackground, "enable-background", kPresentation)                                                      \
  X(kFill, "fill", kPresentation | kInherited)                                                                  \
  X(kFillOpacity, "fill-opacity", kPresentation | kInherited | kAlwaysNumeric | kOwnEffect)                     \
  X(kFillRule, "fill-rule", kPresentation | kInherited)                                                         \
  X(kFilter, "filter", kPresentation | kOwnEffect)                                                              \
  X(kFloodColor, "flood-color", kPresentation)                                                                  \
  X(kFloodOpacity, "flood-opacity", kPresentation)                                                              \
  X(kFont, "font", kInherited)                                                                                  \
  X(kFontFamily, "font-family", kPresentation | kInherited | kFontPart)                                         \
  X(kFontFeatureSettings, "font-feature-settings", kInherited | kFontPart)                                      \
  X(kFontKerning, "font-kerning", kInherited | kFontPart)                                                       \
  X(kFontSize, "font-size", kPresentation | kInherited | kFontPart)                                             \
  X(kFontSizeAdjust, "font-size-adjust", kPresentation | kInherited | kFontPart)                                \
  X(kFontStretch, "font-stretch", kPresentation | kInherited | kFontPart)                                       \
  X(kFontStyle, "font-style", kPresentation | kInherited | kFontPart)                                           \
  X(kFontVariant, "font-variant", kPresentation | kInherited | kFontPart)                                       \
  X(kFontVariantCaps, "font-variant-caps", kInherited | kFontPart | kFontVariantPart)                           \
  X(kFontVariantEastAsian, "font-variant-east-asian", kInherited | kFontPart | kFontVariantPart)                \
  X(kFontVariantLigatures, "font-variant-ligatures", kInherited | kFontPart | kFontVariantPart)                 \
  X(kFontVariantNumeric, "font-variant-numeric", kInherited | kFontPart | kFontVariantPart)                     \
  X(kFontVariantPosition, "font-variant-position", kInherited | kFontPart | kFontVariantPart)                   \
  X(kFontWeight, "font-weight", kPresentation | kInherited | kFontPart)                                         \
  X(kGlyphOrientationHorizontal, "glyph-orientation-horizontal", kPresentation | kInherited)                    \
  X(kGlyphOrientationVertical, "glyph-orientation-vertical", kPresentation | kInherited)                        \
  X(kHeight, "height", kShapeGeometry | kGeometryLength | kAlwaysNumeric | kNonInheritableGroupAttr)            \
  X(kImageRendering, "image-rendering", kPresentation | kInherited)                                             \
  X(kIsolation, "isolation", kOwnEffect)                                                                        \
  X(kKerning, "kerning", kPresentation | kInherited)                                                            \
  X(kLetterSpacing, "letter-spacing", kPresentation | kInherited)                                               \
  X(kLightingColor, "lighting-color", kPresentation)                                                            \
  X(kLineHeight, "line-height", kInherited | kFontPart)                                                         \
  X(kMarker, "marker", kInherited | kOwnEffect)                                                                 \
  X(kMarkerEnd, "marker-end", kPresentation | kInherited | kOwnEffect | kMarkerPart)                            \
  X(kMarkerMid, "marker-mid", kPresentation | kInherited | kOwnEffect | kMarkerPart)                            \
  X(kMarkerStart, "marker-start", kPresentation | kInherited | kOwnEffect | kMarkerPart)                        \
  X(kMask, "mask", kPresentation | kOwnEffect)                                                                  \
  X(kMixBlendMode, "mix-blend-mode", kOwnEffect)                                                                \
  X(kOpacity, "opacity", kPresentation | kAlwaysNumeric | kOwnEffect)                                           \
  X(kOverflow, "overflow", kPresentation)                                                                       \
  X(kOverflowX, "overflow-x", kOverflowPart)                                                                    \
  X(kOverflowY, "overflow-y", kOverflowPart)                                                                    \
  X(kPathLength, "pathLength", kOwnEffect)                                                                      \
  X(kPointerEvents, "pointer-events", kPresentation | kInherited)                                               \
  X(kPoints, "points", kShapeGeometry)                                                                          \
  X(kR, "r", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                                 \
  X(kRx, "rx", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kRy, "ry", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kShapeRendering, "shape-rendering", kPresentation | kInherited)                                             \
  X(kStopColor, "stop-color", kPresentation)                                                                    \
  X(kStopOpacity, "stop-opacity", kPresentation)                                                                \
  X(kStroke, "stroke", kPresentation | kInherited)                                                              \
  X(kStrokeDasharray, "stroke-dasharray", kPresentation | kInherited)                                           \
  X(kStrokeDashoffset, "stroke-dashoffset", kPresentation | kInherited)                                         \
  X(kStrokeLinecap, "stroke-linecap", kPresentation | kInherited | kStrokeDetail)                               \
  X(kStrokeLinejoin, "stroke-linejoin", kPresentation | kInherited | kStrokeDetail)                             \
  X(kStrokeMiterlimit, "stroke-miterlimit", kPresentation | kInherited)                                         \
  X(kStrokeOpacity, "stroke-opacity", kPresentation | kInherited | kAlwaysNumeric | kStrokeDetail | kOwnEffect) \
  X(kStrokeWidth, "stroke-width", kPresentation | kInherited | kAlwaysNumeric | kStrokeDetail)                  \
  X(kTextAnchor, "text-anchor", kPresentation | kInherited)                                                     \
  X(kTextDecoration, "text-decoration", kPresentation)                                                          \
  X(kTextDecorationColor, "text-decoration-color", kTextDecorationPart)                                         \
  X(kTextDecorationLine, "text-decoration-line", kTextDecorationPart)                                           \
  X(kTextDecorationStyle, "text-decoration-style", kTextDecorationPart)                                         \
  X(kTextRendering, "text-rendering", kPresentation | kInherited)                                               \
  X(kTransformBox, "transform-box", kOwnEffect)                                                                 \
  X(kTransformOrigin, "transform-origin", kOwnEffect)                                                           \
  X(kUnicodeBidi, "unicode-bidi", kPresentation)                                                                \
  X(kVectorEffect, "vector-effect", kOwnEffect)                                                                 \
  X(kVisibility, "visibility", kPresentation | kInherited)                                                      \
  X(kWidth, "width", kShapeGeometry | kGeometryLength | kAlwaysNumeric | kNonInheritableGroupAttr)              \
  X(kWordSpacing, "word-spacing", kPresentation | kInherited)                                                   \
  X(kWritingMode, "writing-mode", kPresentation | kInherited)                                                   \
  X(kX, "x", kShapeGeometry | kGeometryLength | kAlwaysNumeric | kNonInheritableGroupAttr)                      \
  X(kX1, "x1", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kX2, "x2", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kY, "y", kShapeGeometry | kGeometryLength | kAlwaysNumeric | kNonInheritableGroupAttr)                      \
  X(kY1, "y1", kShapeGeometry | kGeometryLength | kAlwaysNumeric)                                               \
  X(kY2, "y2", kShapeGeometry | kGeometryLength | kAlwaysNumeric)

// The id of an attribute or property name: one of the table's names, or
// kOther for any other name (the empty one included).
enum class AttributeId : std::uint8_t {
  kOther,
#define LIRK_ATTRIBUTE_ENUMERATOR(id, name, traits) id,
  LIRK_SVG_ATTRIBUTE_IDS(LIRK_ATTRIBUTE_ENUMERATOR)
#undef LIRK_ATTRIBUTE_ENUMERATOR
};

namespace attribute_table {

struct Entry {
  AttributeId id;
  std::string_view name;
  std::uint16_t traits;
};

inline constexpr Entry kEntries[] = {{AttributeId::kOther, {}, 0},
#define LIRK_ATTRIBUTE_ENTRY(id, name, traits) {AttributeId::id, name, static_cast<std::uint16_t>(traits)},
                                     LIRK_SVG_ATTRIBUTE_IDS(LIRK_ATTRIBUTE_ENTRY)
#undef LIRK_ATTRIBUTE_ENTRY
};
inline constexpr std::size_t kCount = std::size(kEntries);

static_assert(name_table::rows_in_order(kEntries, &Entry::id),
              "the attribute table is kept in ascending byte order of name, each name once");

// The lookup: a hash of a name's size and its first and last bytes picks a
// slot of an open table (name_table::NameSlots). The factors are those of
// the shortest searches for the table's names (two slots at most, 1.13 on
// average) and for the names most attributes have (d, id, class, style,
// transform: one slot each), of all factors from 1 to 15.
inline constexpr std::size_t kSlots = 256;

constexpr std::size_t slot_of(std::string_view name) {
  if (name.empty()) return 0;
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  return (name.size() * 7 + first * 2 + last * 10) % kSlots;
}

inline constexpr name_table::NameSlots<Entry, kCount, kSlots, slot_of> kLookup{kEntries};

// The size of the longest name of the table.
inline constexpr std::size_t kLongestName = [] {
  std::size_t most = 0;
  for (const Entry& e : kEntries) most = e.name.size() > most ? e.name.size() : most;
  return most;
}();

}  // namespace attribute_table

// The id of the name `name` (compared byte for byte).
constexpr AttributeId attribute_id(std::string_view name) {
  return attribute_table::kEntries[attribute_table::kLookup.find(name)].id;
}

// The id of `name` with its ASCII capitals read as small letters, as CSS
// reads a property name (no name of the table that holds a capital is found
// so: pathLength is no property).
constexpr AttributeId attribute_id_folded(std::string_view name) {
  if (name.size() > attribute_table::kLongestName) return AttributeId::kOther;
  std::array<char, attribute_table::kLongestName> lowered{};
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = to_ascii_lower(name[i]);
  return attribute_id(std::string_view(lowered.data(), name.size()));
}

// The name of an id; empty for kOther.
constexpr std::string_view attribute_name(AttributeId id) {
  return attribute_table::kEntries[static_cast<std::size_t>(id)].name;
}

// Whether the attribute or property `id` has `trait`.
constexpr bool has_trait(AttributeId id, AttributeTrait trait) {
  return (attribute_table::kEntries[static_cast<std::size_t>(id)].traits & trait) != 0;
}

// Whether the name `name` (compared byte for byte) has `trait`.
constexpr bool name_has_trait(std::string_view name, AttributeTrait trait) {
  return has_trait(attribute_id(name), trait);
}

// The sizes of the names that have `trait`, as bits (bit n: a name of n
// bytes), worked out from the rows where compiled: a name of another size
// has not the trait. The tests that stand in inner loops (every attribute of
// a document, every attribute of a shape) tell most names so before they
// compare one. (Their first bytes told too cost more than they saved.)
constexpr std::uint64_t sizes_with(AttributeTrait trait) {
  std::uint64_t sizes = 0;
  for (const attribute_table::Entry& e : attribute_table::kEntries) {
    if (e.traits & trait) sizes |= std::uint64_t{1} << e.name.size();
  }
  return sizes;
}
static_assert(attribute_table::kLongestName < 64, "a size of a name is one bit of a 64-bit word");

// The sizes of the names of `ids`, as sizes_with gives them for a trait.
template <class Ids>
constexpr std::uint64_t sizes_of(const Ids& ids) {
  std::uint64_t sizes = 0;
  for (const AttributeId id : ids) sizes |= std::uint64_t{1} << attribute_name(id).size();
  return sizes;
}
constexpr std::uint64_t sizes_of(std::initializer_list<AttributeId> ids) {
  return sizes_of<std::initializer_list<AttributeId>>(ids);
}

// Whether `sizes` (of sizes_with or sizes_of) holds the size of `name`.
constexpr bool size_among(std::uint64_t sizes, std::string_view name) {
  return name.size() < 64 && ((sizes >> name.size()) & 1);
}

// Calls `f(id)` for every id of the table that has `trait`, in the table's
// order.
template <class F>
constexpr void for_each_attribute_with(AttributeTrait trait, F&& f) {
  for (std::size_t i = 1; i < attribute_table::kCount; ++i) {
    if (attribute_table::kEntries[i].traits & trait) f(attribute_table::kEntries[i].id);
  }
}

// The number of ids that have `trait`.
constexpr std::size_t count_with(AttributeTrait trait) {
  std::size_t n = 0;
  for_each_attribute_with(trait, [&](AttributeId) { ++n; });
  return n;
}

// The names of the ids that have `trait`, in the table's order (ascending
// byte order), as an array made where compiled.
template <AttributeTrait Trait>
constexpr std::array<std::string_view, count_with(Trait)> names_with() {
  std::array<std::string_view, count_with(Trait)> names{};
  std::size_t n = 0;
  for_each_attribute_with(Trait, [&](AttributeId id) { names[n++] = attribute_name(id); });
  return names;
}

// The names of `ids`, in their order. A test of a short list in an inner
// loop compares a name with each where the compiler sees them, in the order
// of the names asked most, which costs less than a lookup (see
// cleanupNumericValues').
template <std::size_t N>
constexpr std::array<std::string_view, N> names_of(const std::array<AttributeId, N>& ids) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = attribute_name(ids[i]);
  return names;
}

// Whether the ids that have `trait` are exactly `ids`, each named once.
template <std::size_t N>
constexpr bool attributes_with_are(AttributeTrait trait, const std::array<AttributeId, N>& ids) {
  return name_table::rows_with_are(attribute_table::kEntries, trait, ids);
}
constexpr bool attributes_with_are(AttributeTrait trait, std::initializer_list<AttributeId> ids) {
  return name_table::rows_with_are(attribute_table::kEntries, trait, ids);
}

// Each trait's members, written out once more beside the rows, as the
// element table holds its own: a row that gains or loses a trait by mistake
// stops the build here. A trait given to a new row is added to its list here
// too. The lists a plugin is given (NUMERIC_ATTRIBUTE_NAMES, the stroke
// details of removeUselessStrokeAndFill, the geometry a shape loses, the
// attributes removeNonInheritableGroupAttrs removes) are written in their
// own order, the presentation attributes in SVG 1.1's.
namespace attribute_table::members {
using enum AttributeId;
static_assert(attributes_with_are(kPresentation, {kAlignmentBaseline,
                                                  kBaselineShift,
                                                  kClip,
                                                  kClipPath,
                                                  kClipRule,
                                                  kColor,
                                                  kColorInterpolation,
                                                  kColorInterpolationFilters,
                                                  kColorProfile,
                                                  kColorRendering,
                                                  kCursor,
                                                  kDirection,
                                                  kDisplay,
                                                  kDominantBaseline,
                                                  kEnableBackground,
                                                  kFill,
                                                  kFillOpacity,
                                                  kFillRule,
                                                  kFilter,
                                                  kFloodColor,
                                                  kFloodOpacity,
                                                  kFontFamily,
                                                  kFontSize,
                                                  kFontSizeAdjust,
                                                  kFontStretch,
                                                  kFontStyle,
                                                  kFontVariant,
                                                  kFontWeight,
                                                  kGlyphOrientationHorizontal,
                                                  kGlyphOrientationVertical,
                                                  kImageRendering,
                                                  kKerning,
                                                  kLetterSpacing,
                                                  kLightingColor,
                                                  kMarkerEnd,
                                                  kMarkerMid,
                                                  kMarkerStart,
                                                  kMask,
                                                  kOpacity,
                                                  kOverflow,
                                                  kPointerEvents,
                                                  kShapeRendering,
                                                  kStopColor,
                                                  kStopOpacity,
                                                  kStroke,
                                                  kStrokeDasharray,
                                                  kStrokeDashoffset,
                                                  kStrokeLinecap,
                                                  kStrokeLinejoin,
                                                  kStrokeMiterlimit,
                                                  kStrokeOpacity,
                                                  kStrokeWidth,
                                                  kTextAnchor,
                                                  kTextDecoration,
                                                  kTextRendering,
                                                  kUnicodeBidi,
                                                  kVisibility,
                                                  kWordSpacing,
                                                  kWritingMode}),
              "kPresentation: the rows that have it differ from the list here");
static_assert(attributes_with_are(kInherited, {kClipRule,
                                               kColor,
                                               kColorInterpolation,
                                               kColorInterpolationFilters,
                                               kColorProfile,
                                               kColorRendering,
                                               kCursor,
                                               kDirection,
                                               kFill,
                                               kFillOpacity,
                                               kFillRule,
                                               kFont,
                                               kFontFamily,
                                               kFontFeatureSettings,
                                               kFontKerning,
                                               kFontSize,
                                               kFontSizeAdjust,
                                               kFontStretch,
                                               kFontStyle,
                                               kFontVariant,
                                               kFontVariantCaps,
                                               kFontVariantEastAsian,
                                               kFontVariantLigatures,
                                               kFontVariantNumeric,
                                               kFontVariantPosition,
                                               kFontWeight,
                                               kGlyphOrientationHorizontal,
                                               kGlyphOrientationVertical,
                                               kImageRendering,
                                               kKerning,
                                               kLetterSpacing,
                                               kLineHeight,
                                               kMarker,
                                               kMarkerEnd,
                                               kMarkerMid,
                                               kMarkerStart,
                                               kPointerEvents,
                                               kShapeRendering,
                                               kStroke,
                                               kStrokeDasharray,
                                               kStrokeDashoffset,
                                               kStrokeLinecap,
                                               kStrokeLinejoin,
                                               kStrokeMiterlimit,
                                               kStrokeOpacity,
                                               kStrokeWidth,
                                               kTextAnchor,
                                               kTextRendering,
                                               kVisibility,
                                               kWordSpacing,
                                               kWritingMode}),
              "kInherited: the rows that have it differ from the list here");
static_assert(attributes_with_are(kShapeGeometry,
                                  {kX, kY, kX1, kY1, kX2, kY2, kCx, kCy, kR, kRx, kRy, kWidth, kHeight, kPoints}),
              "kShapeGeometry: the rows that have it differ from the list here");
static_assert(attributes_with_are(kGeometryLength,
                                  {kX, kY, kX1, kY1, kX2, kY2, kCx, kCy, kR, kRx, kRy, kWidth, kHeight}),
              "kGeometryLength: the rows that have it differ from the list here");
// cleanupNumericValues' list, by its own name.
inline constexpr std::array NUMERIC_ATTRIBUTE_NAMES{
    kX,  kY,  kX1,    kY1,     kX2,          kY2,      kCx,          kCy,           kR,
    kRx, kRy, kWidth, kHeight, kStrokeWidth, kOpacity, kFillOpacity, kStrokeOpacity};
static_assert(attributes_with_are(kAlwaysNumeric, NUMERIC_ATTRIBUTE_NAMES),
              "kAlwaysNumeric: the rows that have it differ from NUMERIC_ATTRIBUTE_NAMES");
static_assert(attributes_with_are(kStrokeDetail, {kStrokeWidth, kStrokeLinecap, kStrokeLinejoin, kStrokeOpacity}),
              "kStrokeDetail: the rows that have it differ from the list here");
static_assert(attributes_with_are(kOwnEffect,
                                  {kOpacity, kFillOpacity, kStrokeOpacity, kMarker, kMarkerStart, kMarkerMid,
                                   kMarkerEnd, kClipPath, kMask, kFilter, kVectorEffect, kTransformOrigin,
                                   kTransformBox, kMixBlendMode, kIsolation, kPathLength}),
              "kOwnEffect: the rows that have it differ from the list here");
static_assert(attributes_with_are(kNonInheritableGroupAttr, {kX, kY, kWidth, kHeight}),
              "kNonInheritableGroupAttr: the rows that have it differ from the list here");
// The parts of each shorthand, as CSS names them.
static_assert(attributes_with_are(kFontPart, {kFontFamily, kFontFeatureSettings, kFontKerning, kFontSize,
                                              kFontSizeAdjust, kFontStretch, kFontStyle, kFontVariant, kFontVariantCaps,
                                              kFontVariantEastAsian, kFontVariantLigatures, kFontVariantNumeric,
                                              kFontVariantPosition, kFontWeight, kLineHeight}),
              "kFontPart: the rows that have it differ from the list here");
static_assert(attributes_with_are(kFontVariantPart, {kFontVariantCaps, kFontVariantEastAsian, kFontVariantLigatures,
                                                     kFontVariantNumeric, kFontVariantPosition}),
              "kFontVariantPart: the rows that have it differ from the list here");
static_assert(attributes_with_are(kMarkerPart, {kMarkerEnd, kMarkerMid, kMarkerStart}),
              "kMarkerPart: the rows that have it differ from the list here");
static_assert(attributes_with_are(kTextDecorationPart,
                                  {kTextDecorationColor, kTextDecorationLine, kTextDecorationStyle}),
              "kTextDecorationPart: the rows that have it differ from the list here");
static_assert(attributes_with_are(kOverflowPart, {kOverflowX, kOverflowY}),
              "kOverflowPart: the rows that have it differ from the list here");
}  // namespace attribute_table::members

static_assert(attribute_id("clip-path") == AttributeId::kClipPath && attribute_id("Clip-path") == AttributeId::kOther &&
              attribute_id_folded("Clip-Path") == AttributeId::kClipPath &&
              attribute_id_folded("pathlength") == AttributeId::kOther && attribute_id("") == AttributeId::kOther &&
              attribute_name(AttributeId::kY2) == "y2");

}  // namespace lirk::svg
