// What an attribute's name says of it, as the removals and the validation
// report both ask: whether it belongs to an editor, whether it handles an
// event.
#pragma once

#include <array>
#include <string_view>

#include "base/ascii.h"
#include "svg/xml/element.h"

namespace lirk::svg {

// The words that mark editor elements and attributes (removeEditorsNSData,
// the validation report's editor warning).
inline constexpr std::array<std::string_view, 4> EDITOR_KEYWORDS{"inkscape", "sodipodi", "sketch", "figma"};
// Whether one of them occurs in `name` (case-sensitive).
bool holds_editor_keyword(std::string_view name);

// Whether an attribute handles an event: its local part begins with "on" in
// any case (a prefixed onload is one too).
inline bool is_event_attribute(std::string_view name) { return starts_folded(local_name(name), "on"); }

}  // namespace lirk::svg
