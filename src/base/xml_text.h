// Text helpers for markup written by hand: the SVG namespace, attribute
// escaping and the test of which characters XML can hold. The document layer
// uses them, and so do the tracer and the centerline writer, which write their
// documents directly.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace lirk {

// The URI an `svg` root is given when it binds no default namespace.
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// "&" "\"" "<" ">" as "&amp;" "&quot;" "&lt;" "&gt;", in that order; the
// apostrophe and everything else stay. For markup written by hand.
std::string escape_attr(std::string_view text);

// True when `text` is UTF-8 of characters that XML can hold: no C0 control
// other than tab, line feed and carriage return, no surrogate, U+FFFE or U+FFFF.
bool is_xml_text(std::string_view text);
// Fails with "{what} holds the character U+XXXX, which XML cannot hold" (or
// "{what} is not valid UTF-8") unless is_xml_text; for texts that go into
// markup written by hand.
Result<void> check_xml_text(std::string_view text, std::string_view what);

}  // namespace lirk
