// The plugin table and the handlers that work on the root element only.
#include "svg/optimizer/plugins.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/number.h"
#include "base/unicode.h"
#include "pathdata/tokens.h"
#include "svg/optimizer/options.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

using W = PluginWork;
using R = HandlerReport;
namespace h = handlers;

// Each row gives a name its kind of work and, for tree work, its handlers. Several names share a
// handler: cleanupIds and cleanupIDs both use cleanup_ids, and merge_styles runs in mergeStyles,
// minifyStyles and after inline_styles. Because such a handler is described once for all its rows,
// every row that names it must give it the same report (checked below).
constexpr std::array<PluginEntry, kPluginCount> kTable{{
    // The default preset, in running order.
    {.name = "removeDoctype", .work = W::kTextLevel},
    {.name = "removeXMLProcInst", .work = W::kTextLevel},
    {.name = "removeComments", .work = W::kTextLevel},
    {.name = "removeDeprecatedAttrs", .work = W::kNoEffect},
    {.name = "removeMetadata", .work = W::kTree, .first = h::remove_metadata},
    {.name = "removeEditorsNSData",
     .work = W::kTree,
     .first = h::remove_editors_ns_elements,
     .then = h::remove_editors_ns_attributes},
    {.name = "cleanupAttrs", .work = W::kTree, .first = h::cleanup_attrs},
    {.name = "mergeStyles", .work = W::kTree, .first = h::merge_styles, .first_report = R::kSettling},
    {.name = "inlineStyles",
     .work = W::kTree,
     .first = h::inline_styles,
     .then = h::merge_styles,
     .first_report = R::kComplete,
     .then_report = R::kSettling},
    {.name = "minifyStyles", .work = W::kTree, .first = h::merge_styles, .first_report = R::kSettling},
    {.name = "cleanupIds", .work = W::kTree, .first = h::cleanup_ids},
    {.name = "removeUselessDefs", .work = W::kTree, .first = h::remove_useless_defs, .repeated = true},
    {.name = "cleanupNumericValues", .work = W::kTree, .first = h::cleanup_numeric_values},
    {.name = "convertColors", .work = W::kTree, .first = h::convert_colors},
    {.name = "removeUnknownsAndDefaults", .work = W::kTree, .first = h::remove_unknowns_and_defaults},
    {.name = "removeNonInheritableGroupAttrs", .work = W::kTree, .first = h::remove_non_inheritable_group_attrs},
    {.name = "removeUselessStrokeAndFill", .work = W::kTree, .first = h::remove_useless_stroke_and_fill},
    {.name = "cleanupEnableBackground", .work = W::kTree, .first = h::cleanup_enable_background},
    {.name = "removeHiddenElems", .work = W::kTree, .first = h::remove_hidden_elems},
    {.name = "removeEmptyText", .work = W::kTree, .first = h::remove_empty_text},
    {.name = "convertShapeToPath", .work = W::kTree, .first = h::convert_shape_to_path},
    {.name = "convertEllipseToCircle", .work = W::kTree, .first = h::convert_shape_to_path},
    {.name = "moveElemsAttrsToGroup", .work = W::kNoEffect},
    {.name = "moveGroupAttrsToElems", .work = W::kNoEffect},
    {.name = "collapseGroups", .work = W::kTree, .first = h::collapse_groups, .repeated = true},
    {.name = "convertPathData", .work = W::kTree, .first = h::convert_path_data},
    {.name = "convertTransform", .work = W::kTree, .first = h::convert_transform},
    {.name = "removeEmptyAttrs", .work = W::kTree, .first = h::remove_empty_attrs},
    {.name = "removeEmptyContainers", .work = W::kTree, .first = h::remove_empty_containers, .repeated = true},
    {.name = "mergePaths", .work = W::kTree, .first = h::merge_paths},
    {.name = "removeUnusedNS", .work = W::kNoEffect},
    {.name = "sortAttrs", .work = W::kTree, .first = h::sort_attrs},
    {.name = "sortDefsChildren", .work = W::kTree, .first = h::sort_defs_children},
    {.name = "removeDesc", .work = W::kTree, .first = h::remove_desc},
    // The extra names.
    {.name = "addAttributesToSVGElement", .work = W::kTree, .first = h::add_attributes_to_svg_element},
    {.name = "addClassesToSVGElement", .work = W::kTree, .first = h::add_classes_to_svg_element},
    {.name = "cleanupIDs", .work = W::kTree, .first = h::cleanup_ids},
    {.name = "cleanupListOfValues", .work = W::kTree, .first = h::cleanup_numeric_values},
    {.name = "convertOneStopGradients", .work = W::kNoEffect},
    {.name = "convertStyleToAttrs", .work = W::kTree, .first = h::convert_style_to_attrs},
    {.name = "prefixIds", .work = W::kTree, .first = h::prefix_ids},
    {.name = "removeAttributesBySelector", .work = W::kTree, .first = h::remove_attrs},
    {.name = "removeAttrs", .work = W::kTree, .first = h::remove_attrs},
    {.name = "removeDimensions", .work = W::kTree, .first = h::remove_dimensions},
    {.name = "removeElementsByAttr", .work = W::kTree, .first = h::remove_elements_by_attr},
    {.name = "removeOffCanvasPaths", .work = W::kNoEffect},
    {.name = "removeRasterImages", .work = W::kTree, .first = h::remove_raster_images},
    {.name = "removeScriptElement", .work = W::kTree, .first = h::remove_script_element},
    {.name = "removeScripts", .work = W::kTree, .first = h::remove_script_element},
    {.name = "removeEventAttributes", .work = W::kTree, .first = h::remove_event_attributes},
    {.name = "removeStyleElement", .work = W::kTree, .first = h::remove_style_element},
    {.name = "removeTitle", .work = W::kTree, .first = h::remove_title},
    {.name = "removeUnsafeLinks", .work = W::kTree, .first = h::remove_unsafe_links},
    {.name = "removeViewBox", .work = W::kTree, .first = h::remove_view_box},
    {.name = "removeXlink", .work = W::kTree, .first = h::remove_xlink},
    {.name = "removeXMLNS", .work = W::kTextFilter},
    {.name = "reusePaths", .work = W::kNoEffect},
}};

// Compared pair by pair at compile time only. A repeated name would make find_plugin return the
// earlier row and never the later one.
constexpr bool names_distinct() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kTable.size(); ++j) {
      if (kTable[i].name == kTable[j].name) return false;
    }
  }
  return true;
}
static_assert(names_distinct(), "plugin names must be distinct");

// A handler is described alike wherever it stands: the driver keeps what it
// knows of a handler across rows.
constexpr bool reports_agree() {
  // Each row contributes at most two handlers, so 2 * kPluginCount entries always hold every push,
  // repeats included.
  std::array<std::pair<PluginHandler, HandlerReport>, 2 * kPluginCount> seen{};
  std::size_t count = 0;
  for (const PluginEntry& e : kTable) {
    for (const auto& [handler, report] : {std::pair{e.first, e.first_report}, std::pair{e.then, e.then_report}}) {
      // A row without a second handler skips that slot, and the report beside the empty slot is
      // not checked.
      if (!handler) continue;
      for (std::size_t k = 0; k < count; ++k) {
        // For example, merge_styles is kSettling in mergeStyles, inlineStyles and minifyStyles;
        // marking it kComplete in any one row fails here.
        if (seen[k].first == handler && seen[k].second != report) return false;
      }
      seen[count++] = {handler, report};
    }
  }
  return true;
}
static_assert(reports_agree(), "a handler must have one report in every row");
// Pins the split between the default preset and the extra names, so inserting a row before
// removeDesc without raising kDefaultPresetCount stops the build.
static_assert(kTable[kDefaultPresetCount - 1].name == "removeDesc" &&
              kTable[kDefaultPresetCount].name == "addAttributesToSVGElement");

// Removes the attribute `name`; true when it went.
bool remove_by_name(XmlElement& e, std::string_view name) {
  // Comparing the size before and after attr_remove gives the answer without relying on anything
  // attr_remove returns.
  const std::size_t before = e.attributes.size();
  attr_remove(e, name);
  return e.attributes.size() != before;
}

}  // namespace

// The span views the static table, so row pointers from find_plugin stay valid for the whole
// program.
std::span<const PluginEntry> plugin_table() { return kTable; }

// A linear, exact match, so cleanupIds and cleanupIDs are separate rows.
const PluginEntry* find_plugin(std::string_view name) {
  for (const PluginEntry& e : kTable) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

namespace {

// A viewBox of four numbers (white space or commas between them) whose width
// and height are above zero.
bool has_usable_viewbox(const XmlElement& root) {
  const std::optional<std::string_view> text = attr_value(root, "viewBox");
  if (!text) return false;
  double numbers[4];
  std::size_t count = 0;
  std::string_view rest = *text;
  // Tokens are split at white space and commas alike, and empty fields are skipped, so "0,,0 24
  // 24" reads as four numbers.
  while (true) {
    const std::size_t begin = rest.find_first_not_of(" \t\r\n,");
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    // For the last token find_first_of gives npos, which min clamps to the size, so substr and
    // remove_prefix take the whole rest.
    const std::size_t end = std::min(rest.find_first_of(" \t\r\n,"), rest.size());
    const std::optional<double> v = parse_number_text(rest.substr(0, end));
    // The count test comes before the store, which keeps numbers[] in bounds: a fifth token
    // returns false.
    if (!v || !std::isfinite(*v) || count == 4) return false;
    numbers[count++] = *v;
    rest.remove_prefix(end);
  }
  // Only width and height must be positive; for example "0 0 24 24" passes, while "0 0 24 0" and
  // "0 0 24" fail. min-x and min-y may be any finite value.
  return count == 4 && numbers[2] > 0 && numbers[3] > 0;
}

// A length in an absolute unit (none, px, mm, cm, in, pt, pc) in pixels; none
// for any other text.
std::optional<double> absolute_length(std::string_view text) {
  // Factors at 96 px to the inch: 1mm is about 3.78 px, 1pt is about 1.33 px, and 1pc is 12pt, or
  // 16 px.
  static constexpr std::pair<std::string_view, double> kUnits[] = {{"px", 1},  {"mm", 96 / 25.4}, {"cm", 96 / 2.54},
                                                                   {"in", 96}, {"pt", 96.0 / 72}, {"pc", 16}};
  double scale = 1;
  for (const auto& [unit, factor] : kUnits) {
    // Only the first suffix found is stripped; text with none of these suffixes is parsed whole
    // and taken as pixels.
    if (text.ends_with(unit)) {
      text.remove_suffix(unit.size());
      scale = factor;
      break;
    }
  }
  const std::optional<double> v = parse_number_text(text);
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  return *v * scale;
}

// Whether width and height give the document another shape than its viewBox
// (then the drawing sits inside a frame of that shape, which removing them
// would lose).
bool dimensions_reshape(const XmlElement& root) {
  const auto width = attr_value(root, "width");
  const auto height = attr_value(root, "height");
  const auto box = attr_value(root, "viewBox");
  // If any of the three is missing or cannot be read, this answers false, and remove_dimensions
  // may then remove width and height.
  if (!width || !height || !box) return false;
  const std::optional<double> w = absolute_length(*width);
  const std::optional<double> h = absolute_length(*height);
  // This runs only after has_usable_viewbox has passed, so the viewBox height divisor is positive.
  const std::vector<double> numbers = numbers_in_text(*box);
  if (!w || !h || numbers.size() != 4) return false;
  const double frame = *w / *h;
  const double drawing = numbers[2] / numbers[3];
  // The tolerance is relative, 0.1% of the viewBox ratio. For example, width 48 and height 24
  // (ratio 2) against viewBox 0 0 24 24 (ratio 1) differ by 1, so they are kept. 100mm by 100mm
  // against 0 0 10 10 matches and may go.
  return std::fabs(frame - drawing) > 1e-3 * drawing;
}

}  // namespace

namespace handlers {

// Reports a change only when a viewBox was actually there to remove.
bool remove_view_box(XmlElement& root, const PluginArgs&) { return remove_by_name(root, "viewBox"); }

bool remove_dimensions(XmlElement& root, const PluginArgs&) {
  // Without a viewBox that renderers use, width and height are the
  // document's only size; of another shape than the viewBox, they frame it.
  if (!has_usable_viewbox(root) || dimensions_reshape(root)) return false;
  // Both removals run before they are combined, so a short-circuiting || cannot skip height once
  // width has gone.
  const bool w = remove_by_name(root, "width");
  const bool h = remove_by_name(root, "height");
  return w || h;
}

bool add_attributes_to_svg_element(XmlElement& root, const PluginArgs& args) {
  const auto attributes = attribute_params(args.params);
  for (const auto& [name, value] : attributes) root.set_attr(name, value);
  // Reports a change whenever the params name any attribute, even if the root already held that
  // value.
  return !attributes.empty();
}

bool add_classes_to_svg_element(XmlElement& root, const PluginArgs& args) {
  if (!args.params.is_object()) return false;
  const json::JsonValue* source = nullptr;
  for (std::string_view key : {"classNames", "classes", "class"}) {
    if ((source = args.params.find(key))) break;
  }
  if (!source) return false;
  std::vector<std::string_view> names;
  if (source->is_string()) {
    names.push_back(source->as_string());
  } else if (source->is_array()) {
    // Items that are not strings are skipped, so ["a", 1, "b"] adds "a b".
    for (const json::JsonValue& v : source->as_array()) {
      if (v.is_string()) names.push_back(v.as_string());
    }
  }
  if (names.empty()) return false;
  std::string added;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) added += ' ';
    added += names[i];
  }
  // The new names are appended after the existing class, separated by a space only when both sides
  // have text. For example, class "icon" with ["big", "red"] becomes "icon big red".
  std::string present(attr_value(root, "class").value_or(""));
  std::string value = present;
  if (!present.empty() && !added.empty()) value += ' ';
  value += added;
  root.set_attr("class", std::move(value));
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
