// Writing the document tree (svg/xml/xml.h) back as markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// Writes an element and its subtree: compact (no added line breaks, clean-up
// of white space between tags, empty elements as "/>") or pretty (indent
// spaces per level, empty elements as " />"); trimmed. Inside text, tspan and
// textPath neither the clean-up nor pretty layout adds or removes white space
// (it would be drawn). What the reader would refuse is
// a fault instead: a name that is no XML name to it, an attribute written twice
// in one tag, an unbound or misused prefix, a character XML cannot hold:
// "Could not serialize SVG: {}".
Result<std::string> serialize_element(const XmlElement& root, bool pretty, std::uint64_t indent);

// The writer's options beyond pretty and indent, for the optimizer.
struct WriteOptions {
  bool pretty = false;
  std::uint64_t indent = 2;
  // Leave out the namespace declarations (default ones, and prefixed ones whose
  // prefix no element or attribute name of the tree uses), each together with
  // one space after it when one follows, else keeping the space before it.
  bool drop_namespace_declarations = false;
  // Leave out, space and all, the declarations of the tree's bindings whose
  // prefix this names (when set) and no element or attribute name uses.
  bool (*drop_unused_prefix)(std::string_view prefix) = nullptr;
  // The expected size of the text, to reserve room up front.
  std::size_t size_hint = 0;
};
Result<std::string> serialize_element(const XmlElement& root, const WriteOptions& options);

}  // namespace lirk::svg
