// The document tools: sanitize, flatten, plain conversion, shape conversion
// and style inlining. Each is the optimizer run with preset "none", a fixed
// plugin list that its choices adjust, the caller's precision and otherwise
// the default options (one pass, compact output, no final newline).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "svg/optimizer/options.h"

namespace lirk::svg {

struct SanitizeChoices {
  bool remove_external_refs = false;
  bool allow_data_images = true;
  bool remove_styles = false;
  bool remove_raster_images = false;
};

struct FlattenChoices {
  bool flatten_transforms = true;
  bool flatten_groups = true;
  bool shapes_to_paths = true;
  bool plain = false;
};

// The options each tool hands the optimizer.
OptimizeOptionsCore sanitize_options(std::optional<std::uint64_t> precision, const SanitizeChoices& choices);
OptimizeOptionsCore flatten_options(std::optional<std::uint64_t> precision, const FlattenChoices& choices);
OptimizeOptionsCore plain_options(std::optional<std::uint64_t> precision);
OptimizeOptionsCore convert_shapes_options(std::optional<std::uint64_t> precision);
OptimizeOptionsCore inline_styles_options(std::optional<std::uint64_t> precision, bool remove_style_elements);

// The tools. Sanitizing and plain conversion fail with the optimizer's
// message; the others carry it as a value error.
Result<std::string> sanitize_svg_core(std::string_view svg, std::optional<std::uint64_t> precision,
                                      const SanitizeChoices& choices);
ValueResult<std::string> sanitize_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                      const SanitizeChoices& choices);
Result<std::string> to_plain_svg_core(std::string_view svg, std::optional<std::uint64_t> precision);
ValueResult<std::string> flatten_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                     const FlattenChoices& choices);
ValueResult<std::string> convert_shapes_svg(std::string_view svg, std::optional<std::uint64_t> precision);
ValueResult<std::string> inline_styles_svg(std::string_view svg, std::optional<std::uint64_t> precision,
                                           bool remove_style_elements);

// A failure carried over as a value error with the same message.
template <class T>
ValueResult<T> as_value_error(Result<T>&& r) {
  if (!r) return std::unexpected(ValueErrorCore{std::move(r.error().message)});
  return std::move(*r);
}

}  // namespace lirk::svg
