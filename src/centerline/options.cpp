// The centerline options record and the raster frame.
#include <array>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "centerline/centerline.h"

namespace lirk::centerline {

namespace {

using json::store;

// Unsigned addition wraps around, so a sum below `a` means overflow, and the maximum is returned
// instead.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

}  // namespace

// NaN, zero and negative values give 0. Other values are truncated toward zero, so 3.9 becomes 3.
std::uint64_t saturating_count(double v) {
  if (!(v > 0)) return 0;
  // 2^64 is the first value that uint64 cannot hold. Converting it or anything larger would be
  // undefined, so those values saturate.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// Absent text, or text that is only whitespace, yields the defaults. JSON errors and field errors
// both get the same prefix.
Result<CenterlineOptionsCore> parse_center_options(std::optional<std::string_view> text) {
  CenterlineOptionsCore o;
  if (!text || trim_unicode(*text).empty()) return o;
  auto wrap = [](const LirkError& e) { return LirkError(cat("Invalid centerline options JSON: ", e.message)); };
  auto value = json::parse(*text);
  if (!value) return std::unexpected(wrap(value.error()));
  // Each helper returns a setter that captures a reference into `o`, so `fields` is only usable
  // while `o` lives.
  auto str = [](std::string& out) {
    return [&out](const json::JsonValue& v) { return store(json::read_string(v), out); };
  };
  auto f64 = [](double& out) { return [&out](const json::JsonValue& v) { return store(json::read_f64(v), out); }; };
  // A negative count is a value of the wrong kind here, like a fraction.
  auto u64 = [](std::uint64_t& out) {
    return [&out](const json::JsonValue& v) -> Result<void> {
      if (v.kind() == json::JsonValue::Kind::NegInt) return std::unexpected(json::invalid_type(v, "usize"));
      return store(json::read_count(v), out);
    };
  };
  auto flag = [](bool& out) { return [&out](const json::JsonValue& v) { return store(json::read_bool(v), out); }; };
  const std::array<json::Field, 16> fields{{
      {"emit", str(o.emit)},
      {"mode", str(o.mode)},
      {"scale", f64(o.scale)},
      {"max_size", u64(o.max_size)},
      {"curve_samples", u64(o.curve_samples)},
      {"simplify", f64(o.simplify)},
      {"min_length", f64(o.min_length)},
      {"stroke_width", str(o.stroke_width)},
      {"linecap", str(o.linecap)},
      {"linejoin", str(o.linejoin)},
      {"decimals", u64(o.decimals)},
      {"polyline", flag(o.polyline)},
      {"fill_rule", str(o.fill_rule)},
      {"svg_paths", str(o.svg_paths)},
      {"keep_failed", flag(o.keep_failed)},
      {"bridge_gap", f64(o.bridge_gap)},
  }};
  // `o` is returned only if every field is read without error.
  if (auto r = json::read_record(*value, "CenterlineOptionsCore", fields); !r) return std::unexpected(wrap(r.error()));
  return o;
}

// Each side is at least one unit, so a point or line still gets a grid. A nonzero max_size can
// only lower the scale, so that the longer side fits. For bounds 100 by 50, scale 4 and max_size
// 200: s = 2, pad = max(ceil(16), 8) = 16, margin = 34, width = 200 + 34 = 234 and height = 100 +
// 34 = 134.
RasterContext raster_context_for_bounds(double min_x, double min_y, double max_x, double max_y, double scale,
                                        std::uint64_t max_size) {
  // fmax returns 1.0 when the difference is NaN.
  const double w = std::fmax(max_x - min_x, 1.0);
  const double h = std::fmax(max_y - min_y, 1.0);
  double s = scale;
  if (max_size != 0) s = std::fmin(scale, static_cast<double>(max_size) / std::fmax(w, h));
  const std::uint64_t pad = std::max<std::uint64_t>(saturating_count(std::ceil(8 * s)), 8);
  const std::uint64_t margin = add_sat(add_sat(pad, pad), 2);
  RasterContext ctx;
  ctx.min_x = min_x;
  ctx.min_y = min_y;
  ctx.scale = s;
  ctx.pad = pad;
  ctx.width = add_sat(saturating_count(std::ceil(w * s)), margin);
  ctx.height = add_sat(saturating_count(std::ceil(h * s)), margin);
  return ctx;
}

// Writes the unsigned fields as unsigned long long.
json::JsonValue RasterContext::serialize() const {
  json::JsonValue v = json::JsonValue::object();
  v.set("min_x", json::JsonValue(min_x));
  v.set("min_y", json::JsonValue(min_y));
  v.set("scale", json::JsonValue(scale));
  v.set("pad", json::JsonValue(static_cast<unsigned long long>(pad)));
  v.set("width", json::JsonValue(static_cast<unsigned long long>(width)));
  v.set("height", json::JsonValue(static_cast<unsigned long long>(height)));
  return v;
}

}  // namespace lirk::centerline
