// The document tree: elements and the nodes they hold, and the namespace
// bindings in force at each element.
//
// An element owns its attributes and its whole subtree. Every walk over the
// tree (reading, writing, freeing, the helpers of svg/xml/element.h) uses an
// explicit stack, so the nesting depth of a document costs heap, not stack.
// The reader (svg/xml/reader.h) makes trees from text, the writer
// (svg/xml/writer.h) writes them back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/xml_text.h"
#include "svg/xml/element_table.h"

namespace lirk::svg {

// One namespace binding; the default namespace has the empty prefix.
struct NsBinding {
  std::string prefix;
  std::string uri;
};

// The namespace bindings in force at an element, kept as a chain: the
// declarations made at one element (sorted by prefix) and the scope they were
// made in. Elements that declare nothing share their parent's scope, so the
// tree holds each declaration once however deep the document is.
struct NsScope {
  std::shared_ptr<const NsScope> parent;
  std::vector<NsBinding> own;
  ~NsScope();  // frees a chain of parents without recursion
};
using NsScopePtr = std::shared_ptr<const NsScope>;

// Every binding in force in `scope`, nearest declaration winning, in ascending
// byte order of prefix. Empty for no scope.
std::vector<NsBinding> bindings_in_force(const NsScope* scope);
// The same for the bindings declared in `scope` and its parents up to (not
// including) `stop`.
std::vector<NsBinding> bindings_between(const NsScope* scope, const NsScope* stop);
// The URI bound to `prefix` in `scope`, if any (nearest declaration).
std::optional<std::string_view> lookup_namespace(const NsScope* scope, std::string_view prefix);

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlProcessingInstruction {
  std::string target;
  std::optional<std::string> data;
};

struct XmlNode;

struct XmlElement {
  std::string name;                   // local name, without prefix
  // What the name is in the element table (svg/xml/element_table.h), found when
  // the element is made or renamed: rename the element with rename, never
  // by assigning to name. Kept rather than looked up at each test: the
  // default preset over Tango and a quarter of Breeze takes 1,477.5M
  // instructions so and 1,531.9M looking up (callgrind), while the reader's
  // one look-up per element costs the bare round trip 0.1%.
  ElementKind kind = ElementKind::kOther;
  std::optional<std::string> prefix;  // the prefix it was written with
  // The bindings in force when the element was read; null when only the
  // reserved ones and an empty default namespace were. The writer declares
  // them; the element's own namespace is the one its prefix (or the default)
  // is bound to here, see element_namespace.
  NsScopePtr namespaces;
  std::vector<XmlAttribute> attributes;  // document order; later additions appended
  std::vector<XmlNode> children;
  // The style-sheet instructions that stood before a root element that was
  // read; the writer puts them before its start tag. Null on every other
  // element (held apart, so that the rare case costs other nodes one pointer).
  std::unique_ptr<std::vector<XmlProcessingInstruction>> before;

  // Defined where XmlNode is complete: a vector's members need their element type.
  XmlElement();
  explicit XmlElement(std::string local_name);
  explicit XmlElement(ElementKind kind);
  XmlElement(XmlElement&&) noexcept;
  XmlElement& operator=(XmlElement&& other) noexcept;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement();  // frees the subtree without recursion

  // Gives the element the name of `to` and that kind.
  void rename(ElementKind to);
  bool is(ElementKind k) const { return kind == k; }
  bool has(ElementTrait trait) const { return has_trait(kind, trait); }

  // The value of the attribute stored under exactly `key`, or null.
  const std::string* attr(std::string_view key) const;
  std::string* attr(std::string_view key);
  // Replaces the value of the attribute `key` in its place, or appends it.
  void set_attr(std::string_view key, std::string value);
  // Removes the attribute stored under exactly `key`; false when absent.
  bool erase_attr(std::string_view key);
};

// The namespace URI an element belongs to: the binding of its prefix, or of
// the default namespace, among its bindings; none when that is unbound or empty.
std::optional<std::string_view> element_namespace(const XmlElement& e);

struct XmlComment {
  std::string text;
};
struct XmlCData {
  std::string text;
};
struct XmlText {
  std::string text;  // references already replaced
};
// One child of an element.
struct XmlNode {
  std::variant<XmlElement, XmlComment, XmlCData, XmlText, XmlProcessingInstruction> value;

  XmlNode(XmlElement e) : value(std::move(e)) {}
  XmlNode(XmlComment c) : value(std::move(c)) {}
  XmlNode(XmlCData c) : value(std::move(c)) {}
  XmlNode(XmlText t) : value(std::move(t)) {}
  XmlNode(XmlProcessingInstruction p) : value(std::move(p)) {}
  // An empty element made in its place, with no element moved.
  explicit XmlNode(std::in_place_type_t<XmlElement>) : value(std::in_place_type<XmlElement>) {}

  XmlElement* element() { return std::get_if<XmlElement>(&value); }
  const XmlElement* element() const { return std::get_if<XmlElement>(&value); }
  bool is_element() const { return std::holds_alternative<XmlElement>(value); }
};

}  // namespace lirk::svg
