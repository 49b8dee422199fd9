// The canonical form of a style text (its declarations sorted by name, each
// once, nothing to trim): telling it, reading it in place and merging any
// style text into it without building a map where that can be avoided.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/inline_stack.h"
#include "svg/css/declarations.h"

namespace lirk::svg {

// style_text(parse_style(style)), without building the map when no name is
// said twice and no shorthand follows a property it sets (then the map holds
// every declaration as it stands).
std::string merged_style_text(std::string_view style);

// Writes merged_style_text(style) into `out` and returns true; returns false,
// leaving `out` as it was, when `style` is canonical (is_canonical_style), so
// already its own merged text. One scan of the text.
bool merge_style_into(std::string_view style, std::string& out);

// True when `style` already is style_text(parse_style(style)): every piece
// has a ":" with nothing to trim around name or value, and the names rise
// strictly in byte order (so no duplicate, and a shorthand comes before the
// properties it sets and drops none of them). Such a text is read in order
// without building the map.
bool is_canonical_style(std::string_view style);

// The entries of parse_style(style), in the order style_text writes them
// (the map's, but for a value that leaves something open, which comes
// last), as views: a canonical text is read where it stands, any other
// through the map. The views stay valid while the text and this object do.
class StyleEntries {
 public:
  explicit StyleEntries(std::optional<std::string_view> style) { read(style); }
  StyleEntries() = default;
  void read(std::optional<std::string_view> style);
  // True when the text read was canonical (is_canonical_style).
  bool canonical() const { return canonical_; }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  struct Entry {
    std::string_view first;
    std::string_view second;
  };
  StyleMap map_;
  InlineStack<Entry, 24> entries_;
  bool canonical_ = false;
};

}  // namespace lirk::svg
