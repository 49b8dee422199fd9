/*
 * Reads image JSON text into an ImageCore. The text is parsed first, then read as a record whose
 * three required fields each have a reader that writes into the image being built. Width and
 * height are read with read_count, and pixels with read_list, which applies read_pixel to each
 * entry. Every fault, whether from parsing or from reading the record, is prefixed with "Invalid
 * image JSON: ".
 */
#include "trace/image.h"

#include <array>
#include <cstdint>

#include "json/json.h"

namespace lirk::trace {

namespace {

// Takes only an array of exactly four entries and reads each one with read_u8. The first entry
// that read_u8 refuses ends the read, and its own fault is returned unchanged.
Result<Rgba> read_pixel(const json::JsonValue& v) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "an array of length 4"));
  const json::Array& items = v.as_array();
  if (items.size() != 4) {
    return std::unexpected(
        json::fault_at(cat("invalid length ", std::to_string(items.size()), ", expected an array of length 4"), v.end));
  }
  Rgba px{};
  for (std::size_t k = 0; k < 4; ++k) {
    auto sample = json::read_u8(items[k]);
    if (!sample) return std::unexpected(sample.error());
    px[k] = *sample;
  }
  return px;
}

}  // namespace

Result<ImageCore> parse_image_json(std::string_view text) {
  auto wrap = [](const LirkError& e) { return std::unexpected(LirkError(cat("Invalid image JSON: ", e.message))); };
  auto value = json::parse(text);
  if (!value) return wrap(value.error());
  ImageCore image;
  // Builds a reader bound by reference to one field of `image`; `image` outlives read_record, so
  // the reference stays valid while the fields are read.
  auto count = [](std::uint64_t& out) {
    return [&out](const json::JsonValue& v) -> Result<void> {
      auto r = json::read_count(v);
      if (!r) return std::unexpected(r.error());
      out = *r;
      return {};
    };
  };
  const std::array<json::Field, 3> fields{{
      {"width", count(image.width), json::kRequired},
      {"height", count(image.height), json::kRequired},
      {"pixels",
       [&](const json::JsonValue& v) -> Result<void> {
         auto r = json::read_list<Rgba>(v, read_pixel);
         if (!r) return std::unexpected(r.error());
         // The list is copied into the image's PixelList, which uses its own allocator, so it is
         // assigned entry by entry.
         image.pixels.assign(r->begin(), r->end());
         return {};
       },
       json::kRequired},
  }};
  if (auto r = json::read_record(*value, "ImageCore", fields); !r) return wrap(r.error());
  return image;
}

}  // namespace lirk::trace
