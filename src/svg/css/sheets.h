// Questions about the style sheets of a document (the text of its style
// elements): which properties they may declare, which elements their
// selectors may match and how. The answers err on the side of "yes": a
// plugin that must not change the drawing asks them before it rewrites
// geometry or moves elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "svg/xml/xml.h"

namespace lirk::svg {

// The text of every style element of the tree (local name "style"), joined
// in document order, each followed by a line feed; none when reading them
// would cost more than one pass over the tree plus limits::kStyleRereadCost.
// Each sheet is read on its own: what one leaves open (a comment, a string,
// a block, a rule begun) is closed before the next (css_closing), as the end
// of a sheet closes it.
std::optional<std::string> style_sheets_text(const XmlElement& root);

// Whether a style sheet text may give the property `name` (ASCII case ignored)
// a value that passes `test` for some element: a declaration of it whose value
// passes, or anything that can bring in or hide declarations (@import, a
// backslash escape, var(...)). White space and comments may stand between
// the name and its ":". `test` passes on a value whenever it passes on a part
// of it that ends where the value does (as a test for url(...), for a value
// other than none and for a visibility that may show do).
bool sheet_may_declare(std::string_view sheet, std::string_view name, bool (*test)(std::string_view));

// Whether a selector of a style sheet text may name the element type `tag`:
// the word occurs anywhere in the text (ASCII case ignored) other than as part
// of a longer name, a class, an id or a pseudo-class.
bool sheet_may_name_type(std::string_view sheet, std::string_view tag);

// The places a selector may select by: among siblings only, or under
// ancestors too (which matter once elements move to other parents).
enum class SelectorPlace : std::uint8_t { siblings, siblings_and_ancestors };

// Whether a selector of a style sheet text may match an element by its place
// in the tree, so that removing another element could change what it
// matches: a structural pseudo-class (:first-child, :nth-of-type(...),
// :empty and the like), :has(...) or a sibling combinator ("+", "~"); with
// siblings_and_ancestors also a descendant or child combinator (white space,
// ">"); also inside the parentheses of :is(), :not() and the like. It errs
// towards yes: white space beside a comment inside a selector counts as a
// combinator.
bool sheet_may_select_by_place(std::string_view sheet, SelectorPlace place);

// Whether a selector of a style sheet text may match an element of type
// `tag` that has no attribute at all: one whose last compound names that type
// (ASCII case ignored, in any namespace), any type or none, and asks for no
// class, id or attribute outside parentheses.
bool sheet_may_select_bare(std::string_view sheet, std::string_view tag);

// Whether the style sheets of the tree (style_sheets_text) may select an
// element by its place (sheet_may_select_by_place); true when they cannot be
// read.
bool sheets_select_by_place(const XmlElement& root, SelectorPlace place);

// How the selectors of a style sheet text test an attribute: not at all, only
// for being there ([name]), or by its value ([name=...], [name^=...] and the
// other matches).
enum class AttributeTest : std::uint8_t { none, presence, value };

// The strongest test that an attribute selector of a style sheet text makes
// of the attribute `name` (ASCII case ignored, with or without a namespace
// prefix), strings and comments passed over; a selector that an escape could
// make name it counts as a test of its value.
AttributeTest sheet_attribute_test(std::string_view sheet, std::string_view name);

// The properties that the rules of a style sheet text declare, read once.
class SheetProperties {
 public:
  // Nothing declared yet.
  SheetProperties() = default;
  // Reads `sheet` (none: a sheet that could not be read, which may declare
  // anything).
  explicit SheetProperties(std::optional<std::string_view> sheet);
  // Notes every property declared in a block of rules or declarations: each
  // stretch of text between two braces is read as declarations (a selector
  // in it declares nothing a real property is named). Shorthands bring the
  // properties they set.
  void add_block(std::string_view block);
  void add(std::string_view name);
  // Whether a rule may declare `name`, a property it sets as a shorthand, or
  // a shorthand that sets it (ASCII case ignored).
  bool declares(std::string_view name) const;
  bool empty() const { return !every_ && names_.empty(); }

 private:
  bool every_ = false;  // the sheet may bring in rules not read here
  std::unordered_set<std::string> names_;  // in small letters
};

}  // namespace lirk::svg
