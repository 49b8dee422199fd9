// Fitting the viewBox to the drawing: the bounds come from the metrics report.
#include "svg/reports/reports.h"
#include "svg/tools/tools.h"
#include "svg/tools/viewbox.h"

namespace lirk::svg {
namespace {

double number_field(const json::JsonValue& box, std::string_view key) {
  const json::JsonValue* v = box.find(key);
  return v && v->is_number() ? v->as_number() : 0.0;
}

}  // namespace

ValueResult<std::string> fit_viewbox_svg(std::string_view svg, double padding, std::optional<std::uint64_t> precision,
                                         bool remove_dimensions) {
  // Measured as markup, like the text that gets the viewBox: a text that
  // names a file does not make this read the file.
  const json::JsonValue report = svg_markup_bounds_value(svg);
  if (const json::JsonValue* error = report.find("error"); error && error->is_string()) {
    return std::unexpected(ValueErrorCore{error->as_string()});
  }
  const json::JsonValue* box = report.find("bbox");
  if (!box || !box->is_object()) {
    return std::unexpected(ValueErrorCore{"Cannot fit viewBox: SVG has no measurable geometry"});
  }
  const double pad = padding > 0 ? padding : 0.0;  // NaN counts as 0 too
  const ViewBox fitted{number_field(*box, "x") - pad, number_field(*box, "y") - pad,
                       number_field(*box, "width") + (pad + pad), number_field(*box, "height") + (pad + pad)};
  // Rounded to the default decimals first, then again to the precision.
  return as_value_error(
      set_viewbox_svg_core(svg, format_viewbox(fitted, kViewBoxDecimals), precision, remove_dimensions));
}

}  // namespace lirk::svg
