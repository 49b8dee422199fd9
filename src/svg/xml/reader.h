// Reading SVG text into the document tree (svg/xml/xml.h), on libexpat.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/text_edits.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// Reads a document: the text is trimmed of Unicode white space and read as
// XML 1.0 with namespaces; the first top-level element is the root. Of what
// stands before it only xml-stylesheet processing instructions are kept (in
// the root's `before`); everything else at the top level is dropped.
// Attributes in no namespace or in XLink's are keyed by local name (xlink:href
// is href; of href and xlink:href, href wins); those of any other namespace
// by the name as written, prefix and all (inkscape:label, xml:space), and the
// writer writes them so. Character data of XML white space only is
// dropped, except inside text, tspan and textPath, where it is a glyph.
// Faults read "Could not parse SVG: Malformed XML. {line}:{column} {reason}",
// the position counted in the text as given, before trimming.
Result<XmlElement> parse_svg_element(std::string_view text);

// Reads `text`, which `edits` made from `given`: the position of a fault
// counts in `given`.
Result<XmlElement> parse_svg_element(std::string_view text, std::string_view given, const TextEdits& edits);

}  // namespace lirk::svg
