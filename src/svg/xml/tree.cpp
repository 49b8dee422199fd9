// The document tree: moving and freeing elements without recursion,
// attribute access, and the namespace bindings in force at an element.
#include <algorithm>

#include "svg/xml/xml.h"

namespace lirk::svg {

XmlElement::XmlElement() = default;
XmlElement::XmlElement(std::string local_name) : name(std::move(local_name)), kind(element_kind(name)) {}
XmlElement::XmlElement(ElementKind k) : name(element_name(k)), kind(k) {}
XmlElement::XmlElement(XmlElement&&) noexcept = default;

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this element's subtree: take it out first.
    XmlElement taken(std::move(other));
    std::swap(name, taken.name);
    std::swap(kind, taken.kind);
    std::swap(prefix, taken.prefix);
    std::swap(namespaces, taken.namespaces);
    std::swap(attributes, taken.attributes);
    std::swap(children, taken.children);
    std::swap(before, taken.before);
  }
  return *this;
}

void XmlElement::rename(ElementKind to) {
  name = element_name(to);
  kind = to;
}

XmlElement::~XmlElement() {
  if (children.empty()) return;
  // Frees the subtree without recursion and without allocating (a destructor
  // that allocated could fail once memory has run out). The nodes still to
  // free wait in vectors the tree already owns. `work` is one such list, freed
  // from its back; an element there that still has children hands them over:
  // - when it was the last node of `work`, its children become `work`;
  // - otherwise the rest of `work` is parked under the element, which takes
  //   the place of its own first child, and that child takes the place the
  //   element left in `work`; the element's children become `work`.
  // A parked list thus always stands first in the list above it, so it comes
  // back (by the first rule) once everything after it is freed. Every element
  // hands children over at most twice: linear in the size of the tree.
  std::vector<XmlNode> work = std::move(children);
  while (!work.empty()) {
    XmlElement* e = work.back().element();
    if (!e || e->children.empty()) {
      work.pop_back();
      continue;
    }
    XmlElement holder = std::move(*e);
    work.pop_back();
    std::vector<XmlNode> below = std::move(holder.children);
    if (!work.empty()) {
      work.push_back(std::move(below.front()));  // into the place just freed: no allocation
      holder.children = std::move(work);
      below.front().value.emplace<XmlElement>(std::move(holder));
    }
    work = std::move(below);
  }
}

NsScope::~NsScope() {
  // Scopes that only hold each other (the declarations of a deep document)
  // would otherwise be freed by a recursion as deep as their chain.
  std::shared_ptr<const NsScope> next = std::move(parent);
  while (next && next.use_count() == 1) {
    // The last holder: its parent is taken out before it is freed (scopes
    // are made as mutable objects and only shared as const).
    std::shared_ptr<const NsScope> after = std::move(const_cast<NsScope&>(*next).parent);
    next = std::move(after);
  }
}

const std::string* XmlElement::attr(std::string_view key) const {
  for (const XmlAttribute& a : attributes) {
    if (a.name == key) return &a.value;
  }
  return nullptr;
}

std::string* XmlElement::attr(std::string_view key) {
  for (XmlAttribute& a : attributes) {
    if (a.name == key) return &a.value;
  }
  return nullptr;
}

void XmlElement::set_attr(std::string_view key, std::string value) {
  if (std::string* v = attr(key)) {
    *v = std::move(value);
  } else {
    attributes.push_back({std::string(key), std::move(value)});
  }
}

bool XmlElement::erase_attr(std::string_view key) {
  auto it = std::find_if(attributes.begin(), attributes.end(), [&](const XmlAttribute& a) { return a.name == key; });
  if (it == attributes.end()) return false;
  attributes.erase(it);
  return true;
}

std::vector<NsBinding> bindings_between(const NsScope* scope, const NsScope* stop) {
  // Each binding with its distance, so that of one prefix the nearest comes first.
  std::vector<std::pair<const NsBinding*, std::size_t>> all;
  for (; scope && scope != stop; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) all.emplace_back(&b, all.size());
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    const int c = a.first->prefix.compare(b.first->prefix);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<NsBinding> out;
  out.reserve(all.size());
  for (const auto& [b, distance] : all) {
    if (out.empty() || out.back().prefix != b->prefix) out.push_back(*b);
  }
  return out;
}

std::vector<NsBinding> bindings_in_force(const NsScope* scope) { return bindings_between(scope, nullptr); }

std::optional<std::string_view> lookup_namespace(const NsScope* scope, std::string_view prefix) {
  for (; scope; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) {
      if (b.prefix == prefix) return std::string_view(b.uri);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> element_namespace(const XmlElement& e) {
  auto uri = lookup_namespace(e.namespaces.get(), e.prefix ? std::string_view(*e.prefix) : std::string_view());
  if (!uri || uri->empty()) return std::nullopt;
  return uri;
}

}  // namespace lirk::svg
