// The property cascade as the plugins that must not change the drawing ask
// it: which presentation properties may be in effect at each element, given
// its own declarations, what it inherits and what the style sheets may say.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/limits.h"
#include "svg/xml/attribute_table.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// The value an element gives a property itself: its declaration in the style
// attribute (as parse_style reads it), else its first attribute of that local
// name; none when it gives none.
std::optional<std::string> own_property(const XmlElement& e, std::string_view name);

// Tests on a property's value: any value but none (ASCII case ignored, white
// space trimmed); a value that refers to something by url(...).
bool value_not_none(std::string_view value);
bool value_has_url(std::string_view value);

// One presentation property asked about: its name, whether it is inherited
// (as the attribute table says of the property), and the test its value must
// pass to count as in effect. A row may count a property as inherited that
// is not, where its plugin errs on the safe side on purpose
// (kCountedInherited); none counts an inherited one as not.
struct PropertyTest {
  enum Inheritance : std::uint8_t { kAsTheTableSays, kCountedInherited };

  constexpr PropertyTest() = default;
  constexpr PropertyTest(AttributeId property, bool (*test)(std::string_view value),
                         Inheritance inheritance = kAsTheTableSays)
      : name(attribute_name(property)),
        inherited(inheritance == kCountedInherited || has_trait(property, kInherited)),
        holds(test) {}

  // Made from the property by the constructor.
  std::string_view name;
  bool inherited = false;
  bool (*holds)(std::string_view value) = value_not_none;
};

// A row of a plugin's table of property tests: the test, and what the plugin
// reads the test's bit as. A walk with the tests of a table (tests_of) gives
// row i bit i, so each bit mask of the plugin comes from its rows (bits_of).
template <class Role>
struct PropertyRow {
  Role role;
  PropertyTest test;
};

template <class Role, std::size_t N>
constexpr std::array<PropertyTest, N> tests_of(const PropertyRow<Role> (&rows)[N]) {
  std::array<PropertyTest, N> tests;
  for (std::size_t i = 0; i < N; ++i) tests[i] = rows[i].test;
  return tests;
}

// The bits of the rows whose role is `role`.
template <class Role, std::size_t N>
constexpr std::uint32_t bits_of(const PropertyRow<Role> (&rows)[N], Role role) {
  static_assert(N <= limits::kMostPropertyTests, "a walk asks about at most kMostPropertyTests properties");
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].role == role) bits |= std::uint32_t{1} << i;
  }
  return bits;
}

// A table of tests whose size is known where it is compiled, and checked
// there: a table of more than limits::kMostPropertyTests entries does not compile
// (rather than losing the tests beyond them at run time).
class PropertyTests {
 public:
  template <std::size_t N>
  constexpr PropertyTests(const std::array<PropertyTest, N>& tests) : tests_(tests) {
    static_assert(N <= limits::kMostPropertyTests, "a walk asks about at most kMostPropertyTests properties");
  }
  template <std::size_t N>
    requires(N != std::dynamic_extent)
  constexpr PropertyTests(std::span<const PropertyTest, N> tests) : tests_(tests) {
    static_assert(N <= limits::kMostPropertyTests, "a walk asks about at most kMostPropertyTests properties");
  }
  constexpr std::span<const PropertyTest> span() const { return tests_; }

 private:
  std::span<const PropertyTest> tests_;
};

// What may be in effect at one element: the bits i for which tests[i] may
// hold there, their union over the element's ancestors, and
// whether the element takes its inherited properties from wherever it is used.
struct InEffect {
  std::uint32_t bits = 0;
  std::uint32_t above = 0;
  bool used_elsewhere = false;
};

// Walks the tree in document order and calls visit(element, in_effect) for
// each element that wanted(element, parent_wanted) selects. A test holds at
// an element when its own declaration (its style attribute, else the
// attribute of that name) passes the test; or it declares none, or declares
// inherit, unset or revert, and the property is inherited (or the value says
// inherit) and holds on the parent; or a value uses var(...); or `sheets`
// (the style sheet text; none when it could not be read) may declare a
// passing value. An element that an href names, its subtree and the content
// of a symbol inherit from wherever they are used, so every inherited
// property may hold there. Only the wanted elements and their ancestors have
// their styles read. The hrefs of the tree are read when an element with an
// id is first asked about, so `visit` must change no href (nor id).
void for_each_in_effect(XmlElement& root, PropertyTests tests, std::optional<std::string_view> sheets,
                        const std::function<bool(XmlElement&, bool)>& wanted,
                        const std::function<void(XmlElement&, const InEffect&)>& visit);

}  // namespace lirk::svg
