// The white-space sets of the markup languages the system reads, as byte tests.
//
// Both sets are ASCII only: a byte of a multi-byte UTF-8 sequence is never
// one of them, so texts can be tested byte by byte without decoding.
#pragma once

namespace lirk {

// XML's white space: space, tab, carriage return and line feed.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// CSS's white space: XML's and the form feed.
constexpr bool is_css_space(char c) { return is_xml_space(c) || c == '\f'; }

}  // namespace lirk
