// The test of an attribute or style text for URLs that may run code or load
// content: script schemes, data URLs other than images and, when asked,
// external addresses. Used by the validation report and removeUnsafeLinks.
#pragma once

#include <string_view>

namespace lirk::svg {

// True when `text` is unsafe. The text is trimmed of Unicode white space, then
// of double and single quotes at both ends, then read with ASCII capitals as
// small letters. Unsafe are texts holding "javascript:", "vbscript:" or
// "expression("; texts beginning with "data:" when data images are not
// allowed, when shorter than 11 bytes or when not beginning with
// "data:image/"; and, with `remove_external`, texts beginning with "http:",
// "https:" or "//" or holding "url(http:", "url(https:" or "url(//".
bool is_unsafe_url_text(std::string_view text, bool remove_external, bool allow_data_images);

}  // namespace lirk::svg
