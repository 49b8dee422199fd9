// Reading SVG text into the document tree, on libexpat: the parser kept for
// each thread, and the handlers that build the tree from what it reports.
#include "svg/xml/reader.h"

#include <expat.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/unicode.h"
#include "svg/thread_state.h"

namespace lirk::svg {

namespace {

// Separates URI, local name and prefix in the names expat reports; the byte
// never occurs in UTF-8 text.
constexpr char kNameSep = '\xFF';

constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// The namespace URI, local name and prefix of a name as expat reports it:
// "local", "uri\xFFlocal" or "uri\xFFlocal\xFFprefix".
struct SplitName {
  std::string_view uri, local, prefix;
  bool has_prefix = false;
};

SplitName split_name(const XML_Char* raw) {
  // Names in a namespace carry its URI first, often a few dozen bytes: the
  // library's vector scans find the end and the separators.
  SplitName out;
  const std::string_view all(raw);
  const auto* sep = static_cast<const char*>(std::memchr(all.data(), kNameSep, all.size()));
  if (!sep) {
    out.local = all;
    return out;
  }
  const char* const end = all.data() + all.size();
  out.uri = std::string_view(all.data(), static_cast<std::size_t>(sep - all.data()));
  const char* local = sep + 1;
  const auto* sep2 = static_cast<const char*>(std::memchr(local, kNameSep, static_cast<std::size_t>(end - local)));
  if (!sep2) {
    out.local = std::string_view(local, static_cast<std::size_t>(end - local));
    return out;
  }
  out.local = std::string_view(local, static_cast<std::size_t>(sep2 - local));
  out.prefix = std::string_view(sep2 + 1, static_cast<std::size_t>(end - sep2 - 1));
  out.has_prefix = true;
  return out;
}

// Makes the empty string `s` hold `text`, constructing it anew in its place.
// For the names and values of a tree being read, this takes 1.2M fewer
// instructions per pass of the preset default over half of Tango (0.27%) and
// 1.3M fewer over Adwaita and a quarter of Breeze (0.18%) than assigning
// (callgrind).
void make_in_place(std::string& s, std::string_view text) {
  std::destroy_at(&s);
  std::construct_at(&s, text);
}

bool is_predefined_entity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// One parser per thread is kept between documents: making one costs more
// than reading a small icon. Keeping it saves 1.9% of the instructions of
// the default preset over half of Tango and 1.7% over Adwaita and a quarter
// of Breeze (callgrind, against a new parser for every document). A parser
// that read a large document is freed instead (limits::kKeepParserBelow).
// The salt of its hash tables is not set here: a reset parser draws a new
// one from the system when it starts on the next document, as a new parser
// does (one getrandom call), so a process forked after reading a document
// does not go on with its parent's salts.
struct ParserSlot {
  XML_Parser parser = nullptr;
  ~ParserSlot() {
    if (parser) XML_ParserFree(parser);
  }
};

thread_local ParserSlot tls_parser;

// A ready parser: the kept one reset, or a new one.
XML_Parser take_parser() {
  static const XML_Char kUtf8[] = "UTF-8";
  XML_Parser p = std::exchange(tls_parser.parser, nullptr);
  if (p && XML_ParserReset(p, kUtf8) == XML_TRUE) return p;
  if (p) XML_ParserFree(p);
  return XML_ParserCreateNS(kUtf8, kNameSep);
}

void give_back_parser(XML_Parser p, std::size_t text_size) {
  if (!p) return;
  if (text_size < limits::kKeepParserBelow && !tls_parser.parser) tls_parser.parser = p;
  else XML_ParserFree(p);
}

// Line and column of the byte at `offset`, both from 1, counted as expat counts
// them in UTF-8 text: a line ends at a line feed, a carriage return or the pair
// of both, and a column is one character.
std::string position_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::uint64_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      ++line;
      column = 1;
      if (c == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return cat(std::to_string(line), ":", std::to_string(column));
}

class Reader {
 public:
  // Reads `text`, which `edits` made from `given`; a fault's position counts
  // in `given`.
  Reader(std::string_view text, std::string_view given, const TextEdits& edits)
      : text_(trim_unicode(text)),
        lead_(static_cast<std::size_t>(text_.data() - text.data())),
        given_(given),
        edits_(edits) {}
  ~Reader() { give_back_parser(parser_, text_.size()); }

  Result<XmlElement> run();

 private:
  template <class F>
  void guard(F&& body) {
    try {
      body();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  XmlElement* current() { return stack_.empty() ? nullptr : stack_.back(); }
  const NsScope* current_scope() { return stack_.empty() ? nullptr : stack_.back()->namespaces.get(); }

  void flush_text();
  void append(XmlNode node);
  std::string fault_text(std::string_view reason);
  void fault(std::string_view reason);
  bool names_undeclared_entity(std::string_view tag) const;
  bool tag_entities_ok();
  XmlElement& make_element(XmlElement* parent, const XML_Char* name);
  void take_namespaces(XmlElement& el, const XmlElement* parent);
  void read_attributes(XmlElement& el, const XML_Char** atts);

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

  std::string_view text_;  // trimmed
  std::size_t lead_;       // the white space trimmed off before it
  std::string_view given_;
  const TextEdits& edits_;
  XML_Parser parser_ = nullptr;
  XmlElement root_;
  bool have_root_ = false;
  bool done_ = false;
  std::vector<XmlElement*> stack_;
  std::size_t in_text_ = 0;  // open text, tspan and textPath elements
  std::vector<NsBinding> pending_ns_;
  std::string chars_;
  std::string qualified_;  // a prefixed attribute name being put together
  bool in_cdata_ = false;
  std::string cdata_;
  std::unordered_set<std::string> declared_entities_;
  bool entity_check_ = false;  // whether tag_entities_ok looks into start tags
  std::optional<std::string> fault_;
  std::exception_ptr error_;
};

// The message of a fault where the reader stands, its position counted in the
// text the caller gave.
std::string Reader::fault_text(std::string_view reason) {
  const XML_Index at = XML_GetCurrentByteIndex(parser_);  // -1 before anything is read
  const std::size_t offset = lead_ + (at > 0 ? static_cast<std::size_t>(at) : 0);
  return cat("Could not parse SVG: Malformed XML. ", position_at(given_, edits_.original(offset)), " ", reason);
}

void Reader::fault(std::string_view reason) {
  if (fault_) return;
  fault_ = fault_text(reason);
  XML_StopParser(parser_, XML_FALSE);
}

void Reader::flush_text() {
  if (chars_.empty()) return;
  // Character data made only of XML white space is dropped, except where it
  // is a glyph: inside text content. The node gets an exact copy; the buffer
  // keeps its room for the next text.
  if (current() && (in_text_ > 0 || !std::all_of(chars_.begin(), chars_.end(), is_xml_space))) {
    current()->children.emplace_back(XmlText{chars_});
  }
  chars_.clear();
}

void Reader::append(XmlNode node) {
  if (XmlElement* e = current()) e->children.push_back(std::move(node));
}

// Whether `tag` refers to an entity that is neither predefined nor declared.
bool Reader::names_undeclared_entity(std::string_view tag) const {
  for (std::size_t amp = tag.find('&'); amp != std::string_view::npos; amp = tag.find('&', amp + 1)) {
    const std::size_t semi = tag.find(';', amp);
    if (semi == std::string_view::npos) break;
    const std::string_view name = tag.substr(amp + 1, semi - amp - 1);
    if (name.empty() || name[0] == '#' || is_predefined_entity(name)) continue;
    if (!declared_entities_.count(std::string(name))) return true;
  }
  return false;
}

// Whether the start tag being read may go on: false after a fault. Expat
// drops a reference to an undeclared entity inside an attribute value without
// a word when the document names an external subset; such a reference is a
// fault here, as it is in content. Expat passes over them only under a
// document type declaration, which stands before the root: the root's tag
// decides whether any tag is looked at.
bool Reader::tag_entities_ok() {
  if (!stack_.empty() && !entity_check_) return true;
  const XML_Index at = XML_GetCurrentByteIndex(parser_);
  if (stack_.empty()) {
    entity_check_ = at > 0 && text_.substr(0, std::min(static_cast<std::size_t>(at), text_.size())).find("<!DOCTYPE") !=
                                  std::string_view::npos;
    if (!entity_check_) return true;
  }
  const int count = XML_GetCurrentByteCount(parser_);
  if (at < 0 || count <= 0 || static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) > text_.size()) {
    return true;  // inside an entity's replacement text: expat checked it
  }
  if (!names_undeclared_entity(text_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count)))) {
    return true;
  }
  fault("undefined entity");
  return false;
}

// The element is made in its place: the root, or the last child of the
// innermost open element (whose children stay put while it is open).
XmlElement& Reader::make_element(XmlElement* parent, const XML_Char* name) {
  XmlElement* made;
  if (!parent) {
    made = &root_;
    have_root_ = true;
  } else {
    if (parent->children.empty()) parent->children.reserve(4);
    parent->children.emplace_back(std::in_place_type<XmlElement>);
    made = parent->children.back().element();
  }
  SplitName n = split_name(name);
  make_in_place(made->name, n.local);
  made->kind = element_kind(made->name);
  if (n.has_prefix) made->prefix.emplace(n.prefix);
  // Character data inside text content is drawn as glyphs, white space
  // included: it is kept as read.
  if (made->has(kTextContent)) ++in_text_;
  return *made;
}

// The element's bindings: its parent's, and a scope of its own when its tag
// declares any.
void Reader::take_namespaces(XmlElement& el, const XmlElement* parent) {
  const NsScope* parent_scope = current_scope();
  if (parent) el.namespaces = parent->namespaces;
  if (pending_ns_.empty()) return;
  // An empty default namespace adds nothing where no default is bound.
  std::erase_if(pending_ns_, [&](const NsBinding& b) {
    if (!b.prefix.empty() || !b.uri.empty()) return false;
    auto bound = lookup_namespace(parent_scope, "");
    return !bound || bound->empty();
  });
  if (!pending_ns_.empty()) {
    std::sort(pending_ns_.begin(), pending_ns_.end(),
              [](const NsBinding& a, const NsBinding& b) { return a.prefix < b.prefix; });
    auto scope = std::make_shared<NsScope>();
    scope->parent = el.namespaces;
    scope->own = std::move(pending_ns_);
    el.namespaces = std::move(scope);
  }
  pending_ns_.clear();
}

// Attributes are keyed by their local name when they are in no namespace
// or in XLink's (xlink:href is href), and by the name as written, prefix
// and all, in any other namespace (inkscape:label is not label, xml:space
// not space). Names of one tag differ in namespace or local name, so only
// an XLink attribute and one in no namespace can meet under one key: of
// href and xlink:href the plain href wins, in its own place, as in SVG 2;
// of any other such pair the later value wins in the place of the first.
// The others are stored without a look at those before: a prefixed key
// meets no other, and a plain one only an XLink one (most tags have none).
void Reader::read_attributes(XmlElement& el, const XML_Char** atts) {
  std::size_t count = 0;
  while (atts[count]) count += 2;
  el.attributes.reserve(count / 2);
  // For many attributes an index by name of those stored under a local
  // name; its keys view the stored names, which stay put because the vector
  // was reserved up front.
  std::unordered_map<std::string_view, std::size_t> index;
  const bool many = count / 2 > 16;
  auto find = [&](std::string_view key) {
    if (many) {
      auto it = index.find(key);
      return it != index.end() ? it->second : el.attributes.size();
    }
    for (std::size_t k = 0; k < el.attributes.size(); ++k) {
      if (el.attributes[k].name == key) return k;
    }
    return el.attributes.size();
  };
  std::size_t xlink_href = std::string_view::npos;  // where an XLink href is stored, if one is
  bool xlink_stored = false;                        // whether any XLink attribute is
  for (std::size_t i = 0; i < count; i += 2) {
    const SplitName split = split_name(atts[i]);
    const XML_Char* value = atts[i + 1];
    const bool xlink = split.has_prefix && split.uri == kXlinkNamespace;
    if (split.has_prefix && !xlink) {
      XmlAttribute& a = el.attributes.emplace_back();
      qualified_.assign(split.prefix).append(1, ':').append(split.local);
      make_in_place(a.name, qualified_);
      make_in_place(a.value, value);
      continue;
    }
    const std::string_view key = split.local;
    const std::size_t found = xlink || xlink_stored ? find(key) : el.attributes.size();
    if (found < el.attributes.size() && key == "href") {
      if (xlink) continue;  // the plain href read before stays
      if (found == xlink_href) {
        // The XLink href read before gives way: its entry takes this value
        // and moves to this attribute's place, after those read so far.
        el.attributes[found].value.assign(value);
        std::rotate(el.attributes.begin() + static_cast<std::ptrdiff_t>(found),
                    el.attributes.begin() + static_cast<std::ptrdiff_t>(found) + 1, el.attributes.end());
        xlink_href = std::string_view::npos;
        if (many) {
          index.clear();
          for (std::size_t k = 0; k < el.attributes.size(); ++k) index.emplace(el.attributes[k].name, k);
        }
        continue;
      }
    }
    if (found < el.attributes.size()) {
      el.attributes[found].value.assign(value);
    } else {
      // Made in its place from the two strings.
      XmlAttribute& a = el.attributes.emplace_back();
      make_in_place(a.name, key);
      make_in_place(a.value, value);
      if (many) index.emplace(a.name, found);
      if (xlink && key == "href") xlink_href = found;
      xlink_stored |= xlink;
    }
  }
}

void Reader::on_start(const XML_Char* name, const XML_Char** atts) {
  flush_text();
  if (!tag_entities_ok()) return;
  XmlElement* parent = current();
  XmlElement& el = make_element(parent, name);
  take_namespaces(el, parent);
  read_attributes(el, atts);
  stack_.push_back(&el);
}

void Reader::on_end() {
  flush_text();
  if (stack_.empty()) return;
  if (stack_.back()->has(kTextContent)) --in_text_;
  stack_.pop_back();
  if (stack_.empty()) {
    done_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }
}

void Reader::on_chars(const XML_Char* s, int len) {
  if (stack_.empty() || len <= 0) return;
  (in_cdata_ ? cdata_ : chars_).append(s, static_cast<std::size_t>(len));
}

void Reader::on_comment(const XML_Char* data) {
  flush_text();
  append(XmlComment{std::string(data)});
}

void Reader::on_pi(const XML_Char* target, const XML_Char* data) {
  flush_text();
  // Before the root only a style sheet instruction is kept: it styles the drawing.
  if (!have_root_ && std::string_view(target) != "xml-stylesheet") return;
  XmlProcessingInstruction pi{std::string(target), std::nullopt};
  if (data && *data) pi.data.emplace(data);
  if (have_root_) {
    append(std::move(pi));
  } else {
    if (!root_.before) root_.before = std::make_unique<std::vector<XmlProcessingInstruction>>();
    root_.before->push_back(std::move(pi));
  }
}

void Reader::on_cdata_start() {
  flush_text();
  in_cdata_ = true;
  cdata_.clear();
}

void Reader::on_cdata_end() {
  in_cdata_ = false;
  append(XmlCData{cdata_});
  cdata_.clear();
}

void Reader::on_ns_start(const XML_Char* prefix, const XML_Char* uri) {
  std::string p = prefix ? prefix : "";
  if (p == "xml" || p == "xmlns") return;  // reserved: always bound, never declared
  pending_ns_.push_back({std::move(p), uri ? uri : ""});
}

void Reader::on_skipped(const XML_Char*, int is_parameter) {
  // A parameter entity that cannot be read only limits the DTD; an entity
  // reference in content that nothing declares is a fault.
  if (is_parameter) return;
  fault("undefined entity");
}

void Reader::on_entity_decl(const XML_Char* name, int is_parameter) {
  if (!is_parameter) declared_entities_.emplace(name);
}

Result<XmlElement> Reader::run() {
  parser_ = take_parser();
  if (!parser_) throw std::bad_alloc();
  XML_SetReturnNSTriplet(parser_, 1);
  XML_SetUserData(parser_, this);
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
  XML_SetEntityDeclHandler(parser_, [](void* u, const XML_Char* n, int is_param, const XML_Char*, int, const XML_Char*,
                                       const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_entity_decl(n, is_param); });
  });
  // No external entity handler: nothing outside the text is ever fetched.

  // Texts longer than an int are fed in pieces.
  constexpr std::size_t kPiece = limits::kFeedPiece;
  std::size_t off = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const std::size_t n = std::min(kPiece, text_.size() - off);
    const bool last = off + n == text_.size();
    status = XML_Parse(parser_, text_.data() + off, static_cast<int>(n), last ? 1 : 0);
    off += n;
  } while (status == XML_STATUS_OK && off < text_.size());

  if (error_) std::rethrow_exception(error_);
  if (fault_) return fail(std::move(*fault_));
  if (done_) return std::move(root_);
  if (status != XML_STATUS_OK) {
    const XML_Error code = XML_GetErrorCode(parser_);
    // The reader's own allocation failed: memory ran out, the document may be fine.
    if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    return fail(fault_text(XML_ErrorString(code)));
  }
  return fail(fault_text("no element found"));
}

}  // namespace

// Taking the slot's address is a use of it, which makes it.
void prepare_xml_thread_state() { static_cast<void>(&tls_parser); }

Result<XmlElement> parse_svg_element(std::string_view text) { return parse_svg_element(text, text, TextEdits()); }

Result<XmlElement> parse_svg_element(std::string_view text, std::string_view given, const TextEdits& edits) {
  Reader reader(text, given, edits);
  return reader.run();
}

}  // namespace lirk::svg
