// Reading SVG text into the document tree (on libexpat) and writing it back.
#include "svg/xml.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "json/json.h"
#include "pathdata/tokens.h"

namespace lirk::svg {

// ---- Tree ------------------------------------------------------------------

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  // Self-assignment is skipped; otherwise the swaps leave this element's old name, attributes and
  // children in `taken`, which frees them at the end of the block, after the new contents are in
  // place.
  if (this != &other) {
    // `other` may live inside this element's subtree: take it out first.
    XmlElement taken(std::move(other));
    std::swap(name, taken.name);
    std::swap(prefix, taken.prefix);
    std::swap(namespaces, taken.namespaces);
    std::swap(attributes, taken.attributes);
    std::swap(children, taken.children);
  }
  return *this;
}

// Instead of letting each child's destructor recurse into its own children, this walks the tree
// with an explicit stack, so deep nesting does not deepen the call stack. Each pass looks at the
// top element: if any child still has children, those are pushed and visited first; only when none
// do are the top's children cleared and the top popped. The element is visited again after its
// pushed children are done, and then finds them empty.
XmlElement::~XmlElement() {
  if (children.empty()) return;
  // Clears the children of the deepest elements first, so that no destructor
  // below this one finds children left to free.
  std::vector<XmlElement*> todo{this};
  while (!todo.empty()) {
    XmlElement* e = todo.back();
    const std::size_t mark = todo.size();
    for (XmlNode& c : e->children) {
      XmlElement* ce = c.element();
      if (ce && !ce->children.empty()) todo.push_back(ce);
    }
    if (todo.size() == mark) {
      e->children.clear();
      todo.pop_back();
    }
  }
}

// Linear search by exact name; among duplicate names the first wins, and null means no such
// attribute. The pointer stays valid only until the attribute vector changes.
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

// An existing attribute keeps its position and only takes the new value; a new one goes at the
// end, so written order follows first insertion.
void XmlElement::set_attr(std::string_view key, std::string value) {
  if (std::string* v = attr(key)) {
    *v = std::move(value);
  } else {
    attributes.push_back({std::string(key), std::move(value)});
  }
}

// Removes only the first attribute with this name; returns false when none matched.
bool XmlElement::erase_attr(std::string_view key) {
  auto it = std::find_if(attributes.begin(), attributes.end(), [&](const XmlAttribute& a) { return a.name == key; });
  if (it == attributes.end()) return false;
  attributes.erase(it);
  return true;
}

// Walks from the innermost scope outward; a prefix already seen in an inner scope shadows any
// outer binding of it. The result is sorted by prefix, so the default namespace (empty prefix)
// comes first; a null scope gives an empty list.
std::vector<NsBinding> bindings_in_force(const NsScope* scope) {
  std::vector<NsBinding> out;
  for (; scope; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) {
      bool shadowed = std::any_of(out.begin(), out.end(), [&](const NsBinding& o) { return o.prefix == b.prefix; });
      if (!shadowed) out.push_back(b);
    }
  }
  std::sort(out.begin(), out.end(), [](const NsBinding& a, const NsBinding& b) { return a.prefix < b.prefix; });
  return out;
}

// The innermost binding of the prefix wins, and the empty prefix asks for the default namespace.
// The view points into the scope, so it lives only as long as that scope does.
std::optional<std::string_view> lookup_namespace(const NsScope* scope, std::string_view prefix) {
  for (; scope; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) {
      if (b.prefix == prefix) return std::string_view(b.uri);
    }
  }
  return std::nullopt;
}

// An element without a prefix uses the default namespace; a binding to the empty URI (as from
// xmlns="") counts as no namespace, the same as no binding at all.
std::optional<std::string_view> element_namespace(const XmlElement& e) {
  auto uri = lookup_namespace(e.namespaces.get(), e.prefix ? std::string_view(*e.prefix) : std::string_view());
  if (!uri || uri->empty()) return std::nullopt;
  return uri;
}

// ---- Names -------------------------------------------------------------------

namespace {

// ASCII letters and underscore, or a code point in one of the listed non-ASCII ranges; digits, '-'
// and '.' may not start a name, and ':' is never accepted because the names tested are colon-free
// parts.
bool is_name_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Any start character, plus ASCII digits, '-', '.', and a few ranges that may follow but not lead.
bool is_name_char(char32_t c) {
  if (is_name_start(c)) return true;
  if (c < 0x80) return c == '-' || c == '.' || (c >= '0' && c <= '9');
  return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// ASCII name characters: 1 may start a name, 2 may only follow.
struct NameTable {
  unsigned char k[128] = {};
  constexpr NameTable() {
    for (int c = 'a'; c <= 'z'; ++c) k[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) k[c] = 1;
    k['_'] = 1;
    for (int c = '0'; c <= '9'; ++c) k[c] = 2;
    k['-'] = k['.'] = 2;
  }
};
// Built at compile time; bytes 0x80 and above are never looked up in it, since is_ncname hands
// them to the UTF-8 path.
constexpr NameTable kNameChars;

// A name without colons.
bool is_ncname(std::string_view s) {
  // Example: "x1" passes the ASCII loop ('x' is class 1 at index 0, '1' is class 2 later); "1x"
  // fails at index 0 because a digit is class 2; ':' is class 0 and fails anywhere.
  if (s.empty()) return false;
  std::size_t i = 0;
  // The common case: ASCII only.
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) break;
    const unsigned char k = kNameChars.k[c];
    if (k == 0 || (i == 0 && k != 1)) return false;
  }
  // When the ASCII loop stopped at a non-ASCII byte, `first` is true only if that byte begins the
  // name, so its first code point is checked against the start rules.
  bool first = i == 0;
  while (i < s.size()) {
    const std::size_t at = i;
    const char32_t c = decode_utf8(s, i);
    // decode_utf8 advances i past the sequence; a U+FFFD result is a bad byte unless the three
    // bytes consumed are exactly the encoding of U+FFFD itself, which is a legal name character.
    if (c == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD")) return false;  // a bad byte
    if (first ? !is_name_start(c) : !is_name_char(c)) return false;
    first = false;
  }
  return true;
}

}  // namespace

// Splits at the first colon only; both sides must be non-empty colon-free names, so "xlink:href"
// passes while ":a", "a:" and "a:b:c" fail (the second colon is a class-0 byte in the right-hand
// part).
bool is_xml_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return is_ncname(name);
  return is_ncname(name.substr(0, colon)) && is_ncname(name.substr(colon + 1));
}

// ---- Reading -----------------------------------------------------------------

namespace {

// Separates URI, local name and prefix in the names expat reports; the byte
// never occurs in UTF-8 text.
constexpr char kNameSep = '\xFF';

// Only these four characters; other Unicode spaces count as text here.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The local name and prefix of a name as expat reports it: "local",
// "uri\xFFlocal" or "uri\xFFlocal\xFFprefix".
struct SplitName {
  std::string_view local, prefix;
  bool has_prefix = false;
};

// Example: "uri\xFFhref\xFFxlink" gives local "href" and prefix "xlink"; "uri\xFFhref" gives local
// "href" with no prefix; a name with no separator is all local. The views point into expat's
// buffer, so callers copy what they keep.
SplitName split_name(const XML_Char* raw) {
  SplitName out;
  std::string_view n(raw);
  const std::size_t a = n.find(kNameSep);
  if (a == std::string_view::npos) {
    out.local = n;
    return out;
  }
  std::string_view rest = n.substr(a + 1);
  const std::size_t b = rest.find(kNameSep);
  if (b == std::string_view::npos) {
    out.local = rest;
  } else {
    out.local = rest.substr(0, b);
    out.prefix = rest.substr(b + 1);
    out.has_prefix = true;
  }
  return out;
}

// The five entities XML always defines, which need no declaration.
bool is_predefined_entity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// Builds the tree from expat's callbacks: on_ns_start collects the bindings of the next tag,
// on_start makes the element and pushes it on stack_, text gathers in chars_ (or cdata_) and is
// flushed as a node whenever markup follows, and on_end pops, stopping the parser once the root
// closes. Faults and exceptions raised inside callbacks are stored and reported by run after
// XML_Parse returns.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  ~Reader() {
    if (parser_) XML_ParserFree(parser_);
  }

  Result<XmlElement> run();

 private:
  // Runs a handler body so that no exception crosses expat's C frames: the first one is kept in
  // error_ and the parser is stopped; run rethrows it once XML_Parse has returned.
  template <class F>
  void guard(F&& body) {
    try {
      body();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  // The innermost open element, or null before the root opens.
  XmlElement* current() { return stack_.empty() ? nullptr : stack_.back(); }
  const NsScope* current_scope() { return stack_.empty() ? nullptr : stack_.back()->namespaces.get(); }

  void flush_text();
  void append(XmlNode node);
  void fault(std::string reason);
  bool check_attribute_entities();

  void on_start(const XML_Char* name, const XML_Char** atts);
  void on_end();
  void on_chars(const XML_Char* s, int len);
  void on_comment(const XML_Char* data);
  void on_pi(const XML_Char* target, const XML_Char* data);
  void on_cdata_start();
  void on_cdata_end();
  void on_ns_start(const XML_Char* prefix, const XML_Char* uri);
  void on_skipped(const XML_Char* name, int is_parameter);
  void on_entity_decl(const XML_Char* name, int is_parameter);

  // The whole input; check_attribute_entities slices the raw start tag out of it by expat's byte
  // offsets.
  std::string_view text_;
  XML_Parser parser_ = nullptr;
  // The root is built in place here and moved out by run; stack_ holds pointers into this tree.
  XmlElement root_;
  bool have_root_ = false;
  // Set when the root's end tag is seen; run then returns the tree whatever status XML_Parse gave
  // for the stop.
  bool done_ = false;
  std::vector<XmlElement*> stack_;
  // Bindings expat reported for the tag about to start; on_start moves them into a new scope.
  std::vector<NsBinding> pending_ns_;
  // Character data gathered since the last markup; expat may deliver one text in several calls.
  std::string chars_;
  bool in_cdata_ = false;
  std::string cdata_;
  // General entities declared in the DTD, by name, for check_attribute_entities.
  std::unordered_set<std::string> declared_entities_;
  // The first parse fault only; later ones are ignored.
  std::optional<std::string> fault_;
  std::exception_ptr error_;
};

// Keeps only the first reason and stops the parser. Expat counts lines from one and columns from
// zero, hence the +1, so a fault at the very first character reads "1:1".
void Reader::fault(std::string reason) {
  if (fault_) return;
  fault_ = cat("Could not parse SVG: Malformed XML. ", std::to_string(XML_GetCurrentLineNumber(parser_)), ":",
               std::to_string(XML_GetCurrentColumnNumber(parser_) + 1), " ", reason);
  XML_StopParser(parser_, XML_FALSE);
}

// Called before every markup event, so text lands ahead of the node that follows it. Example:
// "<g>\n  </g>" adds no text node, while "<g> a </g>" adds " a " with its spaces kept. Text with
// no open element is dropped.
void Reader::flush_text() {
  if (chars_.empty()) return;
  // Character data made only of XML white space is dropped wherever it stands.
  if (!std::all_of(chars_.begin(), chars_.end(), is_xml_space) && current()) {
    current()->children.emplace_back(XmlText{std::move(chars_)});
  }
  chars_.clear();
}

void Reader::append(XmlNode node) {
  if (XmlElement* e = current()) e->children.push_back(std::move(node));
}

// Expat drops a reference to an undeclared entity inside an attribute value
// without a word when the document names an external subset; such a
// reference is a fault here, as it is in content.
bool Reader::check_attribute_entities() {
  // Expat's offset and length of the event being handled, the start tag; they are checked against
  // text_ before it is sliced.
  const XML_Index at = XML_GetCurrentByteIndex(parser_);
  const int count = XML_GetCurrentByteCount(parser_);
  if (at < 0 || count <= 0 || static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) > text_.size()) {
    return true;  // inside an entity's replacement text: expat checked it
  }
  std::string_view tag = text_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  // Scans each "&name;" in the raw tag: character references (#...), the five predefined names and
  // declared entities pass, and the first other name faults; an '&' with no later ';' ends the
  // scan. Example: <a x="&lt;&foo;"> passes &lt; and faults on &foo; unless foo was declared.
  for (std::size_t amp = tag.find('&'); amp != std::string_view::npos; amp = tag.find('&', amp + 1)) {
    const std::size_t semi = tag.find(';', amp);
    if (semi == std::string_view::npos) break;
    std::string_view name = tag.substr(amp + 1, semi - amp - 1);
    if (name.empty() || name[0] == '#' || is_predefined_entity(name)) continue;
    if (declared_entities_.count(std::string(name))) continue;
    fault("undefined entity");
    return false;
  }
  return true;
}

void Reader::on_start(const XML_Char* name, const XML_Char** atts) {
  // Pending text belongs before this element in its parent.
  flush_text();
  // Only a tag holding a reference needs the entity check.
  {
    // memchr spares the full scan for the usual tag with no '&'. Returning after a fault leaves
    // the element unmade; the parser is already stopped.
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    const int count = XML_GetCurrentByteCount(parser_);
    if (at >= 0 && count > 0 && static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) <= text_.size() &&
        std::memchr(text_.data() + at, '&', static_cast<std::size_t>(count)) && !check_attribute_entities()) {
      return;
    }
  }

  // The element is made in its place: the root, or the last child of the
  // innermost open element (whose children stay put while it is open).
  XmlElement* parent = current();
  XmlElement* made;
  if (!parent) {
    made = &root_;
    have_root_ = true;
  } else {
    // A small first reservation spares a parent's children the earliest reallocations.
    if (parent->children.empty()) parent->children.reserve(4);
    parent->children.emplace_back(XmlElement());
    // The address is taken after the push, since growing the vector may move earlier, already
    // closed children.
    made = parent->children.back().element();
  }
  XmlElement& el = *made;
  // Only the local part is stored as the name; the prefix, when expat reported one, goes in its
  // own field and the URI is found again through the scope.
  SplitName n = split_name(name);
  el.name.assign(n.local);
  if (n.has_prefix) el.prefix.emplace(n.prefix);

  const NsScope* parent_scope = current_scope();
  // A child without declarations shares the parent's scope object, so most elements add no scope
  // of their own.
  if (parent) el.namespaces = parent->namespaces;
  if (!pending_ns_.empty()) {
    // An empty default namespace adds nothing where no default is bound.
    std::erase_if(pending_ns_, [&](const NsBinding& b) {
      if (!b.prefix.empty() || !b.uri.empty()) return false;
      // Looked up in the parent's scope, since this element's own bindings are not in force yet.
      // Example: xmlns="" on a child of an element with no default namespace is dropped; under a
      // default namespace it is kept, since it undoes that default.
      auto bound = lookup_namespace(parent_scope, "");
      return !bound || bound->empty();
    });
    if (!pending_ns_.empty()) {
      // Sorted by prefix, the order bindings_in_force and the writer also use.
      std::sort(pending_ns_.begin(), pending_ns_.end(),
                [](const NsBinding& a, const NsBinding& b) { return a.prefix < b.prefix; });
      // The new scope chains to the inherited one, so lookups fall through to outer declarations.
      auto scope = std::make_shared<NsScope>();
      scope->parent = el.namespaces;
      scope->own = std::move(pending_ns_);
      el.namespaces = std::move(scope);
    }
    // Leaves the list empty for the next tag, also when every binding was erased above.
    pending_ns_.clear();
  }

  // Attributes keyed by local name; of two with one local name the later
  // value wins in the place of the first.
  std::size_t count = 0;
  while (atts[count]) count += 2;
  el.attributes.reserve(count / 2);
  // For many attributes an index by name; its keys view the stored names,
  // which stay put because the vector was reserved up front.
  std::unordered_map<std::string_view, std::size_t> index;
  // Up to 16 attributes a linear scan finds repeats; beyond that the index keeps the test from
  // being quadratic.
  const bool many = count / 2 > 16;
  for (std::size_t i = 0; i < count; i += 2) {
    // The attribute's prefix is not kept, so "xlink:href" is stored as "href" and meets a plain
    // "href" on the same tag as one name. Expat does not pass xmlns declarations here; they arrive
    // through on_ns_start.
    std::string_view local = split_name(atts[i]).local;
    std::string_view value(atts[i + 1]);
    std::size_t found = el.attributes.size();
    if (many) {
      auto it = index.find(local);
      if (it != index.end()) found = it->second;
    } else {
      for (std::size_t k = 0; k < el.attributes.size(); ++k) {
        if (el.attributes[k].name == local) {
          found = k;
          break;
        }
      }
    }
    // found equals the current size when the name is new; otherwise the earlier attribute keeps
    // its position and takes the later value.
    if (found < el.attributes.size()) {
      el.attributes[found].value.assign(value);
    } else {
      el.attributes.push_back({std::string(local), std::string(value)});
      if (many) index.emplace(el.attributes.back().name, found);
    }
  }

  // Pushed after all fields are filled; the pointer stays valid while the element is open because
  // its parent appends no sibling until this child has closed.
  stack_.push_back(made);
}

// Text before the end tag goes to the closing element first. When the root closes the parser is
// stopped at once, so nothing after the root's end tag is read.
void Reader::on_end() {
  flush_text();
  if (stack_.empty()) return;
  stack_.pop_back();
  if (stack_.empty()) {
    done_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }
}

void Reader::on_chars(const XML_Char* s, int len) {
  // Character data outside the root is ignored; inside a CDATA section it goes to its own buffer
  // so it does not merge with surrounding text.
  if (stack_.empty() || len <= 0) return;
  (in_cdata_ ? cdata_ : chars_).append(s, static_cast<std::size_t>(len));
}

// With no open element append does nothing, so comments before the root are dropped.
void Reader::on_comment(const XML_Char* data) {
  flush_text();
  append(XmlComment{std::string(data)});
}

// An instruction with empty data gets none, so it is written back as "<?target?>". Instructions
// before the root are dropped like comments.
void Reader::on_pi(const XML_Char* target, const XML_Char* data) {
  flush_text();
  XmlProcessingInstruction pi{std::string(target), std::nullopt};
  if (data && *data) pi.data.emplace(data);
  append(std::move(pi));
}

// Text before the section is flushed first so it keeps its place ahead of the section.
void Reader::on_cdata_start() {
  flush_text();
  in_cdata_ = true;
  cdata_.clear();
}

// The section becomes one node even when it holds only white space, unlike plain text.
void Reader::on_cdata_end() {
  in_cdata_ = false;
  append(XmlCData{std::move(cdata_)});
  cdata_.clear();
}

// Expat reports a tag's declarations before its start handler, so they wait in pending_ns_ until
// on_start. A null prefix is the default namespace and a null URI is stored as empty.
void Reader::on_ns_start(const XML_Char* prefix, const XML_Char* uri) {
  std::string p = prefix ? prefix : "";
  if (p == "xml" || p == "xmlns") return;  // reserved: always bound, never declared
  pending_ns_.push_back({std::move(p), uri ? uri : ""});
}

// Called only for references expat could not expand.
void Reader::on_skipped(const XML_Char*, int is_parameter) {
  // A parameter entity that cannot be read only limits the DTD; an entity
  // reference in content that nothing declares is a fault.
  if (is_parameter) return;
  fault("undefined entity");
}

// Parameter entities are not recorded; only general entities can appear in attribute values.
void Reader::on_entity_decl(const XML_Char* name, int is_parameter) {
  if (!is_parameter) declared_entities_.emplace(name);
}

// Sets up a namespace-aware parser with kNameSep between URI, local name and prefix; the triplet
// option makes expat append the prefix that split_name reads.
Result<XmlElement> Reader::run() {
  static const XML_Char kUtf8[] = "UTF-8";
  parser_ = XML_ParserCreateNS(kUtf8, kNameSep);
  // Creation returns null only when memory runs out.
  if (!parser_) throw std::bad_alloc();
  XML_SetReturnNSTriplet(parser_, 1);
  XML_SetUserData(parser_, this);
  // Each callback is a capture-free lambda, so it converts to the C function pointer expat takes;
  // the Reader travels through the user data set above.
  XML_SetElementHandler(
      parser_,
      [](void* u, const XML_Char* n, const XML_Char** a) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_start(n, a); });
      },
      [](void* u, const XML_Char*) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_end(); });
      });
  XML_SetCharacterDataHandler(parser_, [](void* u, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_chars(s, len); });
  });
  XML_SetCommentHandler(parser_, [](void* u, const XML_Char* d) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_comment(d); });
  });
  XML_SetProcessingInstructionHandler(parser_, [](void* u, const XML_Char* t, const XML_Char* d) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_pi(t, d); });
  });
  XML_SetCdataSectionHandler(
      parser_,
      [](void* u) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_cdata_start(); });
      },
      [](void* u) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_cdata_end(); });
      });
  XML_SetStartNamespaceDeclHandler(parser_, [](void* u, const XML_Char* p, const XML_Char* uri) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_ns_start(p, uri); });
  });
  XML_SetSkippedEntityHandler(parser_, [](void* u, const XML_Char* n, int is_param) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_skipped(n, is_param); });
  });
  XML_SetEntityDeclHandler(parser_, [](void* u, const XML_Char* n, int is_param, const XML_Char*, int,
                                       const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_entity_decl(n, is_param); });
  });
  // No external entity handler: nothing outside the text is ever fetched.

  // Texts longer than an int are fed in pieces.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  // Example: a text of 2.5 GiB goes in pieces of 1 GiB, 1 GiB and 0.5 GiB, only the last marked
  // final. An empty text is still parsed once, as a final piece of length 0, so expat can report
  // that no element was found.
  std::size_t off = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const std::size_t n = std::min(kPiece, text_.size() - off);
    const bool last = off + n == text_.size();
    status = XML_Parse(parser_, text_.data() + off, static_cast<int>(n), last ? 1 : 0);
    off += n;
  } while (status == XML_STATUS_OK && off < text_.size());

  // Order matters: a stored exception is rethrown first, then the reader's own fault is reported;
  // a closed root counts as success even though stopping the parser makes XML_Parse return an
  // error status.
  if (error_) std::rethrow_exception(error_);
  if (fault_) return fail(std::move(*fault_));
  if (done_) return std::move(root_);
  // Any other failure is expat's own error, reported with its position in the same form fault
  // uses.
  if (status != XML_STATUS_OK) {
    const XML_Error code = XML_GetErrorCode(parser_);
    return fail(cat("Could not parse SVG: Malformed XML. ", std::to_string(XML_GetCurrentLineNumber(parser_)), ":",
                    std::to_string(XML_GetCurrentColumnNumber(parser_) + 1), " ",
                    std::string_view(XML_ErrorString(code))));
  }
  // Reached when parsing ended without error, fault or a closed root.
  return fail("Could not parse SVG: Malformed XML. 1:1 no element found");
}

}  // namespace

// Unicode white space around the document is trimmed first, so none stands before an XML
// declaration; the reader's byte offsets count from the trimmed start.
Result<XmlElement> parse_svg_element(std::string_view text) {
  Reader reader(trim_unicode(text));
  return reader.run();
}

// ---- Writing -----------------------------------------------------------------

namespace {

// Byte classes of the escapers: 0 plain, 1 to escape, 2 not allowed in XML,
// 3 the lead byte of a sequence that may be a non-character or a surrogate.
struct EscapeTable {
  unsigned char text[256] = {};
  unsigned char attr[256] = {};
  constexpr EscapeTable() {
    // All C0 controls are disallowed except those re-enabled below; tab stays plain in both
    // tables.
    for (int c = 0; c < 0x20; ++c) text[c] = attr[c] = 2;
    text['\t'] = attr['\t'] = 0;
    text['\n'] = 0;
    text['\r'] = 0;
    // In attribute values newlines and carriage returns become character references, since a
    // reader would normalize raw ones to spaces; in text they are written as they are.
    attr['\n'] = attr['\r'] = 1;
    text['&'] = text['<'] = text['>'] = 1;
    attr['&'] = attr['<'] = attr['>'] = attr['"'] = attr['\''] = 1;
    // 0xED leads the three-byte sequences that include the surrogates, and 0xEF those that include
    // U+FFFE and U+FFFF.
    text[0xED] = attr[0xED] = 3;
    text[0xEF] = attr[0xEF] = 3;
  }
};
constexpr EscapeTable kEscape;

// Writes the tree depth first with its own stack of Frames rather than recursion. Namespace
// declarations are derived from each element's scope and tracked in in_force_ and log_ as tags
// open and close; declarations to be dropped are wrapped in 0xFF marks and removed at the end. Any
// fault is stored in error_ and ends the walk.
class Writer {
 public:
  Writer(const WriteOptions& o) : opt_(o) {}
  Result<std::string> run(const XmlElement& root);

 private:
  // What was written last inside an element: Text means the element holds text, so pretty printing
  // adds no line breaks that would change it.
  enum class Note : unsigned char { Nothing, Markup, Text };
  struct Frame {
    const XmlElement* el;
    // Index of the next child to write.
    std::size_t next = 0;
    Note note = Note::Markup;
    // Size of log_ when the tag opened; closing the element unwinds log_ back to it.
    std::size_t log_mark = 0;
    const NsScope* scope = nullptr;  // the scope whose bindings are in force for the children
  };

  bool escape(std::string_view s, const unsigned char* table);
  bool indent_line(std::size_t depth);
  void before_markup();
  bool start_tag(const XmlElement& e, Frame& frame);
  void write_comment(const std::string& text);
  bool write_node(const XmlNode& node);
  void collect_used_prefixes(const XmlElement& root);
  bool droppable(std::string_view prefix) const;
  bool declare(std::string_view prefix, std::string_view uri);
  bool bad_character(char32_t c) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    return fault(cat("the character ", hex, " cannot be written in XML"));
  }
  bool fault(std::string reason) {
    error_ = cat("Could not serialize SVG: ", reason);
    return false;
  }

  // Held by reference: the options must outlive the Writer.
  const WriteOptions& opt_;
  std::string out_;
  std::vector<Frame> stack_;
  Note doc_note_ = Note::Nothing;
  // Indentation written so far, capped by kMaxIndentBytes.
  std::uint64_t indent_total_ = 0;
  // Namespace bindings declared in the text so far: prefix -> URIs, innermost last.
  std::unordered_map<std::string, std::vector<std::string>> in_force_;
  std::vector<std::string> log_;  // prefixes in declaration order, for closing
  // Prefixes some element or attribute name uses; filled only when declarations may be dropped.
  std::unordered_set<std::string> used_prefixes_;
  std::string error_;
};

// Names in fault messages are quoted as JSON strings by json::append_string.
std::string quoted(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

// Bytes are copied in runs, appended only when a byte needs action. Bytes 0x80 and above pass
// unchanged unless they lead a surrogate or non-character. Example: bytes ED A0 80 give (0xD <<
// 12) | (0x20 << 6) | 0 = U+D800 and fault; EF BF BD (U+FFFD) passes.
bool Writer::escape(std::string_view s, const unsigned char* table) {
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const unsigned char k = table[c];
    if (k == 0 || c >= 0x80) {
      if (k == 3 && end - p >= 3) {
        const unsigned char c1 = static_cast<unsigned char>(p[1]);
        const unsigned char c2 = static_cast<unsigned char>(p[2]);
        if ((c == 0xED && c1 >= 0xA0) || (c == 0xEF && c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) {
          return bad_character((char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | char32_t(c2 & 0x3F));
        }
      }
      ++p;
      continue;
    }
    // A control byte such as 0x01 cannot appear in XML 1.0 even as a reference, so it is a fault.
    if (k == 2) return bad_character(c);
    out_.append(run, p);
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += "&quot;"; break;
      case '\'': out_ += "&apos;"; break;
      case '\n': out_ += "&#xA;"; break;
      case '\r': out_ += "&#xD;"; break;
      default: break;
    }
    // The run restarts after the escaped byte.
    run = ++p;
  }
  out_.append(run, end);
  return true;
}

// Always starts a new line; spaces follow only when both indent and depth are non-zero. Example:
// indent 2 at depth 3 adds 6 spaces. The division test rules out overflow of indent * depth before
// the running total is checked.
bool Writer::indent_line(std::size_t depth) {
  out_ += '\n';
  if (opt_.indent == 0 || depth == 0) return true;
  if (opt_.indent > kMaxIndentBytes / depth || indent_total_ + opt_.indent * depth > kMaxIndentBytes) {
    return fault(cat("pretty output would need more than ", std::to_string(kMaxIndentBytes),
                     " bytes of indentation"));
  }
  const std::uint64_t n = opt_.indent * depth;
  indent_total_ += n;
  out_.append(static_cast<std::size_t>(n), ' ');
  return true;
}

// Only when dropping is asked for: the default declaration always counts as droppable, a prefixed
// one only when no element or attribute name in the tree uses the prefix.
bool Writer::droppable(std::string_view prefix) const {
  return opt_.drop_namespace_declarations && (prefix.empty() || !used_prefixes_.count(std::string(prefix)));
}

// Writes one namespace declaration; one that is to be left out is wrapped in
// 0xFF bytes, which the last step removes.
bool Writer::declare(std::string_view prefix, std::string_view uri) {
  // A dropped declaration is still recorded in in_force_ and log_, so descendants treat the
  // binding as written and do not declare it again.
  const bool drop = droppable(prefix);
  out_ += ' ';
  if (drop) out_ += '\xFF';
  out_ += "xmlns";
  if (!prefix.empty()) {
    out_ += ':';
    out_ += prefix;
  }
  out_ += "=\"";
  if (!escape(uri, kEscape.attr)) return false;
  out_ += '"';
  if (drop) out_ += '\xFF';
  in_force_[std::string(prefix)].emplace_back(uri);
  log_.emplace_back(prefix);
  return true;
}

// Writes "<name", the declarations this element's scope adds over its parent's, then its
// attributes, checks the whole tag for repeated names and ends it with ">" or a self-closing form.
// Returns false with error_ set on the first bad name.
bool Writer::start_tag(const XmlElement& e, Frame& frame) {
  if (e.prefix ? !is_ncname(*e.prefix) || !is_ncname(e.name) : !is_xml_name(e.name)) {
    return fault(cat("element name ", quoted(e.prefix ? cat(*e.prefix, ":", e.name) : e.name), " is not an XML name"));
  }
  out_ += '<';
  if (e.prefix) {
    out_ += *e.prefix;
    out_ += ':';
  }
  out_ += e.name;

  frame.log_mark = log_.size();
  // A child without its own scope inherits the parent's, so each frame carries the bindings in
  // force.
  const NsScope* parent_scope = stack_.empty() ? nullptr : stack_.back().scope;
  frame.scope = e.namespaces ? e.namespaces.get() : parent_scope;

  // The declarations written in this tag, for the duplicate test.
  std::vector<std::string> decl_names;
  // Only an element whose scope differs from its parent's can need declarations.
  if (e.namespaces && e.namespaces.get() != parent_scope) {
    // The bindings to consider: the declarations between this scope and the
    // parent's (all of them when the parent's scope is not an ancestor).
    std::vector<NsBinding> wanted;
    const NsScope* s = e.namespaces.get();
    // When the parent's scope is an ancestor, only the scopes in between are walked; otherwise, as
    // for the root, every binding up the chain is considered.
    bool reached = false;
    for (const NsScope* p = s; p; p = p->parent.get()) {
      if (p == parent_scope) {
        reached = true;
        break;
      }
    }
    for (const NsScope* p = s; p && p != (reached ? parent_scope : nullptr); p = p->parent.get()) {
      for (const NsBinding& b : p->own) {
        bool shadowed = std::any_of(wanted.begin(), wanted.end(), [&](const NsBinding& w) { return w.prefix == b.prefix; });
        if (!shadowed) wanted.push_back(b);
      }
    }
    std::sort(wanted.begin(), wanted.end(), [](const NsBinding& a, const NsBinding& b) { return a.prefix < b.prefix; });
    // Skipped: the reserved prefixes, an empty default (xmlns=""), and any binding whose URI is
    // already the innermost one written for that prefix. Example: a child binding "x" to the URI
    // its ancestor already declared for "x" writes nothing.
    for (const NsBinding& b : wanted) {
      if (b.prefix == "xml" || b.prefix == "xmlns") continue;
      if (b.prefix.empty() && b.uri.empty()) continue;
      auto it = in_force_.find(b.prefix);
      if (it != in_force_.end() && !it->second.empty() && it->second.back() == b.uri) continue;
      if (!b.prefix.empty() && !is_xml_name(b.prefix)) {
        return fault(cat("namespace prefix ", quoted(b.prefix), " is not an XML name"));
      }
      if (!declare(b.prefix, b.uri)) return false;
      // The names as written, for the duplicate test below.
      decl_names.push_back(b.prefix.empty() ? std::string("xmlns") : cat("xmlns:", b.prefix));
    }
  }

  for (const XmlAttribute& a : e.attributes) {
    if (!is_xml_name(a.name)) return fault(cat("attribute name ", quoted(a.name), " is not an XML name"));
    // Declarations stored as plain attributes are written as they stand yet may also be marked for
    // dropping; "xmlns" alone stands for the default namespace and "xmlns:p" gives the prefix
    // after the colon.
    const bool is_decl = a.name == "xmlns" || a.name.starts_with("xmlns:");
    const bool drop = is_decl && droppable(a.name.size() > 5 ? std::string_view(a.name).substr(6) : std::string_view());
    out_ += ' ';
    if (drop) out_ += '\xFF';
    out_ += a.name;
    out_ += "=\"";
    if (!escape(a.value, kEscape.attr)) return false;
    out_ += '"';
    if (drop) out_ += '\xFF';
  }

  // Duplicates among the declarations and attributes of this tag.
  const std::size_t total = decl_names.size() + e.attributes.size();
  auto name_at = [&](std::size_t i) -> std::string_view {
    return i < decl_names.size() ? std::string_view(decl_names[i]) : std::string_view(e.attributes[i - decl_names.size()].name);
  };
  // Small tags compare every pair; larger ones sort views of the names and look for equal
  // neighbours, keeping the test from being quadratic. Example: a scope declaration "xmlns:x" and
  // a stored attribute "xmlns:x" on one tag fault.
  if (total <= 16) {
    for (std::size_t i = 1; i < total; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (name_at(i) == name_at(j)) return fault(cat("attribute ", quoted(name_at(i)), " written twice in one tag"));
      }
    }
  } else {
    std::vector<std::string_view> names;
    names.reserve(total);
    for (std::size_t i = 0; i < total; ++i) names.push_back(name_at(i));
    std::sort(names.begin(), names.end());
    auto dup = std::adjacent_find(names.begin(), names.end());
    if (dup != names.end()) return fault(cat("attribute ", quoted(*dup), " written twice in one tag"));
  }

  // Pretty output writes " />"; compact output writes "/>" directly.
  if (e.children.empty()) {
    out_ += opt_.pretty ? " />" : "/>";
  } else {
    out_ += '>';
  }
  return true;
}

// Pretty output only: markup goes on its own line at the current depth unless the element around
// it holds text. At document level nothing is added, so the root starts the output. An indentation
// fault is left in error_ for the caller to see.
void Writer::before_markup() {
  if (!opt_.pretty) return;
  const Note inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (inner == Note::Text || stack_.empty()) return;
  indent_line(stack_.size());
}

// Decodes the first character only; any Unicode space counts.
bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return is_unicode_space(decode_utf8(s, i));
}

// Steps back over continuation bytes to the last character's lead byte and decodes from there; it
// counts only when decoding ends exactly at the end. Example: for "ab " k stops at index 2, the
// space, and j ends at 3, the size.
bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t k = s.size() - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  std::size_t j = k;
  return is_unicode_space(decode_utf8(s, j)) && j == s.size();
}

// Adds a space after "<!--" and before "-->" only where the text lacks one, so "a" becomes "<!-- a
// -->" and " a " also gives "<!-- a -->".
void Writer::write_comment(const std::string& text) {
  out_ += "<!--";
  if (!starts_with_space(text)) out_ += ' ';
  out_ += text;
  if (!ends_with_space(text)) out_ += ' ';
  out_ += "-->";
}

// Walks the whole tree without recursion. Attribute prefixes count except "xmlns", so a
// declaration does not keep itself in use.
void Writer::collect_used_prefixes(const XmlElement& root) {
  std::vector<const XmlElement*> todo{&root};
  while (!todo.empty()) {
    const XmlElement* e = todo.back();
    todo.pop_back();
    if (e->prefix) used_prefixes_.insert(*e->prefix);
    for (const XmlAttribute& a : e->attributes) {
      const std::size_t colon = a.name.find(':');
      if (colon == std::string::npos) continue;
      std::string_view p = std::string_view(a.name).substr(0, colon);
      if (p != "xmlns") used_prefixes_.emplace(p);
    }
    for (const XmlNode& c : e->children) {
      if (const XmlElement* ce = c.element()) todo.push_back(ce);
    }
  }
}

// Removes every run "\xFF...\xFF" and one space after it when one follows.
void drop_marked(std::string& s) {
  // Fast exit for the usual output with no marks.
  if (s.find('\xFF') == std::string::npos) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < s.size();) {
    if (s[r] == '\xFF') {
      const std::size_t close = s.find('\xFF', r + 1);
      // Example: "<svg \xFFxmlns=\"a\"\xFF x=\"1\">" becomes "<svg x=\"1\">": the space written
      // before the mark stays and the one after it goes.
      r = close + 1;
      if (r < s.size() && s[r] == ' ') ++r;
      continue;
    }
    s[w++] = s[r++];
  }
  s.resize(w);
}

// The compact clean-up: white space after ">" up to a "<" goes, then every
// " />" becomes "/>". One pass over the ">" characters does both: a " />" is
// never part of a run that goes, nor made by removing one.
void compact_cleanup(std::string& s) {
  // Compacts in place: w is the write end, r the read position, and keep moves s[r, until) down to
  // w.
  const std::size_t n = s.size();
  std::size_t w = 0;  // s[0, w) is final; s[r, n) not yet looked at
  std::size_t r = 0;
  auto keep = [&](std::size_t until) {
    if (w != r) std::memmove(s.data() + w, s.data() + r, until - r);
    w += until - r;
    r = until;
  };
  // Only white space right after a '>' is looked at.
  for (std::size_t gt = s.find('>'); gt != std::string::npos; gt = s.find('>', gt + 1)) {
    // Example: "<rect />" keeps "<rect" and resumes reading at "/>", giving "<rect/>".
    if (gt >= 2 && s[gt - 1] == '/' && s[gt - 2] == ' ') {
      keep(gt - 2);
      r = gt - 1;  // drop the space
    }
    if (gt + 1 >= n) break;
    const unsigned char next = static_cast<unsigned char>(s[gt + 1]);
    // A quick test on the byte after '>': '<' or a byte that cannot start white space means
    // nothing to drop. Bytes 0x80 and above may start a multibyte space and go on to the full
    // check.
    if (next == '<' || !(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == 0x0B ||
                         next == 0x0C || next >= 0x80)) {
      continue;
    }
    std::size_t j = gt + 1;
    while (j < n) {
      std::size_t k = j;
      if (!is_unicode_space(decode_utf8(s, k))) break;
      j = k;
    }
    // The run goes only if it reaches a '<'; white space before other text stays. Example: "<g>\n
    // <rect/>" becomes "<g><rect/>".
    if (j > gt + 1 && j < n && s[j] == '<') {
      keep(gt + 1);
      r = j;  // drop the run
    }
    // The next search starts at j, past the run just scanned.
    gt = j - 1;
  }
  keep(n);
  s.resize(w);
}

// Writes a non-element child and notes in its parent's frame (or at document level) whether text
// or markup came last, which decides later indentation.
bool Writer::write_node(const XmlNode& node) {
  Note& inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (const auto* t = std::get_if<XmlText>(&node.value)) {
    if (!escape(t->text, kEscape.text)) return false;
    inner = Note::Text;
  } else if (const auto* c = std::get_if<XmlCData>(&node.value)) {
    // CDATA text is written as it stands, with no escaping or character checks.
    out_ += "<![CDATA[";
    out_ += c->text;
    out_ += "]]>";
    inner = Note::Text;
  } else if (const auto* cm = std::get_if<XmlComment>(&node.value)) {
    before_markup();
    write_comment(cm->text);
    inner = Note::Markup;
  } else if (const auto* pi = std::get_if<XmlProcessingInstruction>(&node.value)) {
    before_markup();
    out_ += "<?";
    out_ += pi->target;
    if (pi->data) {
      out_ += ' ';
      // The compact clean-up would join the target to data that begins with
      // "/>"; one more space keeps the instruction readable.
      if (!opt_.pretty && pi->data->starts_with("/>")) out_ += ' ';
      out_ += *pi->data;
    }
    out_ += "?>";
    inner = Note::Markup;
  }
  // before_markup does not return indentation faults, so success is read from error_ here.
  return error_.empty();
}

Result<std::string> Writer::run(const XmlElement& root) {
  // droppable needs the prefixes of the whole tree, so they are collected before any tag is
  // written.
  if (opt_.drop_namespace_declarations) collect_used_prefixes(root);
  // Example: a size_hint of 8000 reserves 9000 bytes; a hint of 0 still reserves 4096.
  out_.reserve(std::max<std::size_t>(opt_.size_hint + opt_.size_hint / 8, 4096));

  // Writes the start tag of e; an element without children ends there and unwinds its declarations
  // at once, one with children becomes the new top frame with nothing written inside yet.
  auto open = [&](const XmlElement& e) -> bool {
    before_markup();
    Frame f{&e};
    if (!error_.empty() || !start_tag(e, f)) return false;
    if (e.children.empty()) {
      // Closed in its start tag: its declarations end here.
      while (log_.size() > f.log_mark) {
        in_force_[log_.back()].pop_back();
        log_.pop_back();
      }
      (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
    } else {
      f.note = Note::Markup;
      stack_.push_back(f);
    }
    return true;
  };

  if (!open(root)) return fail(std::move(error_));
  // Each pass writes the top frame's next child or, when none are left, its end tag, then pops it.
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next < f.el->children.size()) {
      // f.next is advanced before open may push onto stack_, since the push can move the frames; f
      // is not used after it.
      const XmlNode& child = f.el->children[f.next++];
      if (const XmlElement* ce = child.element()) {
        if (!open(*ce)) return fail(std::move(error_));
      } else if (!write_node(child)) {
        return fail(std::move(error_));
      }
      continue;
    }
    const XmlElement& e = *f.el;
    // In pretty mode the end tag goes on its own line, one level out, only when markup came last;
    // after text it follows on the same line.
    if (opt_.pretty && f.note == Note::Markup && !indent_line(stack_.size() - 1)) return fail(std::move(error_));
    out_ += "</";
    if (e.prefix) {
      out_ += *e.prefix;
      out_ += ':';
    }
    out_ += e.name;
    out_ += '>';
    // Removing this element's declarations restores the outer bindings for its siblings.
    while (log_.size() > f.log_mark) {
      in_force_[log_.back()].pop_back();
      log_.pop_back();
    }
    stack_.pop_back();
    (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
  }
  if (!error_.empty()) return fail(std::move(error_));

  // The compact clean-up runs before the marks are removed; then Unicode white space is trimmed
  // from both ends.
  if (!opt_.pretty) compact_cleanup(out_);
  drop_marked(out_);
  std::string_view trimmed = trim_unicode(out_);
  if (trimmed.size() != out_.size()) {
    // The tail is erased first so the leading offset stays valid.
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - out_.data());
    out_.erase(begin + trimmed.size());
    out_.erase(0, begin);
  }
  return std::move(out_);
}

}  // namespace

Result<std::string> serialize_element(const XmlElement& root, const WriteOptions& options) {
  Writer w(options);
  return w.run(root);
}

// All other options keep their defaults.
Result<std::string> serialize_element(const XmlElement& root, bool pretty, std::uint64_t indent) {
  WriteOptions o;
  o.pretty = pretty;
  o.indent = indent;
  return serialize_element(root, o);
}

// A byte-wise escape for values placed inside double quotes: single quotes, newlines and control
// characters pass unchanged, and so do UTF-8 sequences, whose bytes never equal these ASCII
// characters.
std::string escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace lirk::svg
