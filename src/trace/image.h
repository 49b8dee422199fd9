// The RGBA image the tracer works on, and its JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lirk::trace {

using Rgba = std::array<std::uint8_t, 4>;

// Row-major pixels, top row first: pixel (x, y) is entry y * width + x.
// Entries beyond width * height are never read.
struct ImageCore {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<Rgba> pixels;
};

// Reads the image JSON: {"width", "height", "pixels"} (all required) or the
// array [width, height, pixels]. Faults: "Invalid image JSON: {}".
Result<ImageCore> parse_image_json(std::string_view text);

}  // namespace lirk::trace
