// Editing the root of a document: setting or fitting its viewBox and setting
// its width and height. Each writes the whole document back compact.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lirk::svg {

// The decimals of viewBox and dimension numbers when none are given.
inline constexpr std::uint64_t kViewBoxDecimals = 6;

// min-x, min-y, width, height.
using ViewBox = std::array<double, 4>;

// The four numbers at `precision` decimals (6 when absent), joined by spaces.
std::string format_viewbox(const ViewBox& box, std::optional<std::uint64_t> precision);

// A text that is one whole number text, printed at 6 decimals; any other
// text unchanged.
std::string format_dimension(std::string_view text);

// Sets the root's viewBox from a text of four numbers (separated by white
// space or commas; letters dropped), and drops width and height when asked.
Result<std::string> set_viewbox_svg_core(std::string_view svg, std::string_view viewbox,
                                         std::optional<std::uint64_t> precision, bool remove_dimensions);

// Sets the viewBox to the bounds of everything the metrics report measures,
// grown by `padding` on each side (a negative or NaN padding counts as 0).
ValueResult<std::string> fit_viewbox_svg(std::string_view svg, double padding, std::optional<std::uint64_t> precision,
                                         bool remove_dimensions);

// Sets width and height (each when given); a root without a viewBox first
// gets one from its old width and height, so the drawing scales.
ValueResult<std::string> resize_svg(std::string_view svg, std::optional<std::string_view> width,
                                    std::optional<std::string_view> height);

}  // namespace lirk::svg
