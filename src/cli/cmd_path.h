// The path command's pieces: editing raw path data, optimizing it through a
// minimal document, and editing the d attributes found in an SVG text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "svg/optimizer/options.h"

namespace lirk::cli {

// A d attribute found by the byte scan: the letter d at `start`, the closing
// quote just before `end`, and the raw text between the quotes.
struct DAttribute {
  std::size_t start = 0;
  std::size_t end = 0;
  char quote = '"';
  std::string_view value;
};

// Every d="..." or d='...' of the text, in text order, by a byte scan (no XML
// reading, so text inside comments and character data is found too).
std::vector<DAttribute> find_d_attributes(std::string_view text);

// True when the text holds the start of a path, svg or basic shape tag in any
// letter case.
bool contains_svg_markup(std::string_view text);

// Runs the optimizer on path data wrapped in a minimal document and returns
// the first d value of the result.
Result<std::string> optimize_path_data(std::string_view path_data, const svg::OptimizeOptionsCore& options);

// Parses, applies the operations in order and prints; optionally optimizes
// before and after.
Result<std::string> edit_path_data(std::string_view path_data, const std::vector<std::string>& operations,
                                   std::uint64_t decimals, bool minify,
                                   const std::optional<svg::OptimizeOptionsCore>& options, bool before, bool after);

// Rewrites the selected d attributes of an SVG text in place.
Result<std::string> edit_svg_text(std::string_view svg, std::string_view selection,
                                  const std::vector<std::string>& operations, std::uint64_t decimals, bool minify,
                                  const svg::OptimizeOptionsCore& options, std::string_view order, bool run_optimizer);

}  // namespace lirk::cli
