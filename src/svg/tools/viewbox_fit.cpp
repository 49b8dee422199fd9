// Fitting the viewBox to the drawing: the bounds come from the metrics report.
#include <cmath>

#include "svg/reports/reports.h"
#include "svg/tools/tools.h"
#include "svg/tools/viewbox.h"

namespace lirk::svg {

ValueResult<std::string> fit_viewbox_svg(std::string_view svg, double padding, std::optional<std::uint64_t> precision,
                                         bool remove_dimensions) {
  // Measured as markup, like the text that gets the viewBox: a text that
  // names a file does not make this read the file. Only the bounds are used,
  // so no length is measured.
  const Result<SvgMetrics> metrics = svg_markup_metrics(svg, std::nullopt, 0.01, PathLength::left_at_zero);
  if (!metrics) return std::unexpected(ValueErrorCore{metrics.error().message});
  if (!metrics->bbox) return std::unexpected(ValueErrorCore{"Cannot fit viewBox: SVG has no measurable geometry"});
  const Bounds& box = *metrics->bbox;
  // The report's width and height: a span too wide for a float is printed
  // null there, and counts 0 here as well.
  auto span = [](double from, double to) { return std::isfinite(to - from) ? to - from : 0.0; };
  const double pad = padding > 0 ? padding : 0.0;  // NaN counts as 0 too
  const ViewBox fitted{box.x - pad, box.y - pad, span(box.x, box.x2) + (pad + pad), span(box.y, box.y2) + (pad + pad)};
  // Rounded to the default decimals first, then again to the precision.
  return as_value_error(
      set_viewbox_svg_core(svg, format_viewbox(fitted, kViewBoxDecimals), precision, remove_dimensions));
}

}  // namespace lirk::svg
