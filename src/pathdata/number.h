// Number text: the one printer for numbers written into text formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lirk {

// The largest decimals count the printer accepts; callers refuse larger counts
// with check_decimals before they reach fmt_number.
inline constexpr std::uint64_t kMaxDecimals = 65535;

// Fails with a message naming the limit when `decimals` exceeds kMaxDecimals.
// `what` names the count in the message (for example "decimals").
Result<void> check_decimals(std::uint64_t decimals, std::string_view what = "decimals");

// Fixed-notation text of `value` rounded at `decimals` places, trailing zeros
// trimmed, "-0" written 0, NaN as NaN and infinities as inf / -inf; with
// `minify` a leading zero before the point is dropped. Never fails; counts
// above kMaxDecimals are treated as kMaxDecimals.
std::string fmt_number(double value, std::uint64_t decimals, bool minify);

// Appends the text of fmt_number to `out`.
void append_number(std::string& out, double value, std::uint64_t decimals, bool minify);

// Every 64-bit float has at most this many digits after the point, so no
// count beyond it changes a printed text (the rest would be zeros, trimmed).
inline constexpr std::uint64_t kMaxExactFractionDigits = 1074;

// The longest text fmt_number writes at `decimals` places.
constexpr std::size_t max_number_length(std::uint64_t decimals) {
  return 330 + static_cast<std::size_t>(decimals > kMaxExactFractionDigits ? kMaxExactFractionDigits : decimals);
}

// Writes the text of fmt_number at `out`, which has room for
// max_number_length(decimals) bytes, and returns the end of the text.
char* write_number(char* out, double value, std::uint64_t decimals, bool minify);

// round(value * 10^decimals) / 10^decimals with halves away from zero.
double round_to_decimals(double value, std::uint64_t decimals);

// Reads a whole text by the one number grammar: optional sign, digits with an
// optional point and fraction (or a point and digits), optional exponent, or
// inf / infinity / nan in any case. Nothing else, white space included.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace lirk
