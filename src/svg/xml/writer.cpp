// Writing the document tree back as markup: escaping, namespace
// declarations and their checks, pretty layout and the compact clean-up.
#include "svg/xml/writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/limits.h"
#include "base/quoted.h"
#include "base/text_match.h"
#include "base/unicode.h"
#include "svg/xml/names.h"

namespace lirk::svg {

namespace {

// Byte classes of the escapers: 0 plain, 1 to escape, 2 not allowed in XML,
// 3 the lead byte of a sequence that may be a non-character or a surrogate.
struct EscapeTable {
  unsigned char text[256] = {};
  unsigned char attr[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) text[c] = attr[c] = 2;
    text['\t'] = attr['\t'] = 0;
    text['\n'] = 0;
    text['\r'] = 0;
    attr['\n'] = attr['\r'] = 1;
    text['&'] = text['<'] = text['>'] = 1;
    attr['&'] = attr['<'] = attr['>'] = attr['"'] = attr['\''] = 1;
    text[0xED] = attr[0xED] = 3;
    text[0xEF] = attr[0xEF] = 3;
  }
};
constexpr EscapeTable kEscape;

class Writer {
 public:
  Writer(const WriteOptions& o) : opt_(o) {}
  Result<std::string> run(const XmlElement& root);

 private:
  enum class Note : unsigned char { Nothing, Markup, Text };
  struct Frame {
    const XmlElement* el;
    std::size_t next = 0;
    Note note = Note::Markup;
    std::size_t log_mark = 0;
    std::size_t attr_log_mark = 0;
    const NsScope* scope = nullptr;  // the scope whose bindings are in force for the children
    bool text_content = false;       // a text, tspan or textPath
  };

  bool escape(std::string_view s, const unsigned char* table);
  template <class Write>
  void put(std::size_t most, Write&& write);
  void put_name(std::string_view head, const std::optional<std::string>& prefix, std::string_view name);
  bool write_attribute(std::string_view name, std::string_view value, bool drop);
  std::optional<std::string_view> repeated_name(const XmlElement& e, const std::vector<std::string>& decl_names);
  bool indent_line(std::size_t depth);
  void before_markup();
  bool start_tag(const XmlElement& e, Frame& frame);
  void write_comment(const std::string& text);
  void write_pi(const XmlProcessingInstruction& pi);
  bool write_node(const XmlNode& node);
  void collect_used_prefixes(const XmlElement& root);
  bool unused(std::string_view prefix);
  bool droppable(std::string_view prefix);
  bool left_out(std::string_view prefix);
  bool declare(std::string_view prefix, std::string_view uri);
  bool declare_by_attribute(const XmlAttribute& a);
  std::optional<std::string_view> bound_uri(std::string_view prefix) const;
  bool check_prefixes(const XmlElement& e, bool names_repeat);
  bool check_expanded_names(const XmlElement& e);
  template <class Use>
  bool for_each_prefixed(const XmlElement& e, Use&& use);
  void close_scope(const Frame& f);
  bool bad_character(char32_t c) {
    return fault(cat("the character ", code_point_text(c), " cannot be written in XML"));
  }
  bool fault(std::string reason) {
    error_ = cat("Could not serialize SVG: ", reason);
    return false;
  }

  const WriteOptions& opt_;
  std::string out_;
  std::vector<Frame> stack_;
  Note doc_note_ = Note::Nothing;
  std::uint64_t indent_total_ = 0;
  // Namespace bindings declared in the text so far: prefix -> URIs, innermost
  // last. Looked up by views of the names, without a string made for each.
  using Bindings = std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>>;
  Bindings in_force_;
  std::vector<std::string> log_;  // prefixes in declaration order, for closing
  // Likewise the declarations that plugins set as attributes (xmlns:p).
  Bindings attr_in_force_;
  std::vector<std::string> attr_log_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> used_prefixes_;
  const XmlElement* root_ = nullptr;
  bool used_collected_ = false;
  std::size_t in_text_ = 0;  // open text, tspan and textPath elements
  // Where text inside them starts right after a ">": the compact clean-up
  // leaves the white space there, it is drawn.
  std::vector<std::size_t> kept_runs_;
  // Per tag, kept for its room: what scan_name found of each attribute name.
  std::vector<NameScan> scans_;
  // The distinct prefixes of a tag's attribute names and their URIs, at most
  // limits::kMostListedPrefixes of them.
  struct PrefixUse {
    std::string_view prefix, uri;
  };
  std::vector<PrefixUse> tag_prefixes_;
  std::string error_;
};

// A name as the messages quote it: as a JSON string literal.
std::string quoted(std::string_view s) { return json_quoted(s); }

// The first byte at or after `p` that `table` marks, or `end`. Sixteen bytes
// at a time where none of them is a byte that any table marks: the SSE2 scan
// takes 2.0% fewer instructions of optimize_svg with the preset none over
// Tango and a quarter of Breeze than the byte loop alone (1.0% with the
// default preset), and 10.3% fewer over the twelve largest icon files of
// /usr/share/icons, of 1 to 1.5 MB (4.4%; callgrind, one pass).
const char* skip_plain(const char* p, const char* end, const unsigned char* table) {
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi8(0x1F);
  auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '&'), eq(v, '<')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '>'), eq(v, '"')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '\''), eq(v, '\xED')));
    m = _mm_or_si128(m, eq(v, '\xEF'));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask == 0) {
      p += 16;
      continue;
    }
    p += __builtin_ctz(mask);
    if (table[static_cast<unsigned char>(*p)] != 0) return p;
    ++p;  // one that this table leaves (a quote in text, a line feed)
  }
#endif
  while (p < end && table[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

bool Writer::escape(std::string_view s, const unsigned char* table) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (true) {
    // The run of plain bytes up to the next one the table marks, appended whole.
    const char* run = p;
    p = skip_plain(p, end, table);
    out_.append(run, static_cast<std::size_t>(p - run));
    if (p == end) return true;
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (table[c]) {
      case 2: return bad_character(c);
      case 3: {
        // U+D800 to U+DFFF (ED A0-BF ..) and U+FFFE, U+FFFF (EF BF BE-BF).
        if (end - p >= 3) {
          const unsigned char c1 = static_cast<unsigned char>(p[1]);
          const unsigned char c2 = static_cast<unsigned char>(p[2]);
          if ((c == 0xED && c1 >= 0xA0) || (c == 0xEF && c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) {
            return bad_character((char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | char32_t(c2 & 0x3F));
          }
        }
        out_ += *p;
        break;
      }
      default:
        switch (c) {
          case '&': out_.append("&amp;", 5); break;
          case '<': out_.append("&lt;", 4); break;
          case '>': out_.append("&gt;", 4); break;
          case '"': out_.append("&quot;", 6); break;
          case '\'': out_.append("&apos;", 6); break;
          case '\n': out_.append("&#xA;", 5); break;
          default: out_.append("&#xD;", 5); break;  // '\r'
        }
    }
    ++p;
  }
}

// Writes at most `most` bytes at the end of the text in one go: `write` gets
// where to write and returns where it stopped. The room grows geometrically.
template <class Write>
void Writer::put(std::size_t most, Write&& write) {
  const std::size_t at = out_.size();
  if (out_.capacity() - at < most) out_.reserve(std::max(at + most, 2 * out_.capacity()));
  out_.resize_and_overwrite(at + most,
                            [&](char* text, std::size_t) { return static_cast<std::size_t>(write(text + at) - text); });
}

// `head` (a "<" or "</"), then the prefix and its colon if any, then `name`.
void Writer::put_name(std::string_view head, const std::optional<std::string>& prefix, std::string_view name) {
  const std::size_t prefix_size = prefix ? prefix->size() + 1 : 0;
  put(head.size() + prefix_size + name.size(), [&](char* w) {
    w = std::copy(head.begin(), head.end(), w);
    if (prefix) {
      w = std::copy(prefix->begin(), prefix->end(), w);
      *w++ = ':';
    }
    return std::copy(name.begin(), name.end(), w);
  });
}

// Writes ` name="value"`, the value escaped; wrapped in 0xFF bytes when it is
// to be dropped. The value's first run of plain bytes goes in the same step.
bool Writer::write_attribute(std::string_view name, std::string_view value, bool drop) {
  const char* const end = value.data() + value.size();
  const char* const plain = skip_plain(value.data(), end, kEscape.attr);
  const std::string_view head = value.substr(0, static_cast<std::size_t>(plain - value.data()));
  put(name.size() + head.size() + 6, [&](char* w) {
    *w++ = ' ';
    if (drop) *w++ = '\xFF';
    w = std::copy(name.begin(), name.end(), w);
    *w++ = '=';
    *w++ = '"';
    w = std::copy(head.begin(), head.end(), w);
    if (plain == end) {
      *w++ = '"';
      if (drop) *w++ = '\xFF';
    }
    return w;
  });
  if (plain == end) return true;
  if (!escape(std::string_view(plain, static_cast<std::size_t>(end - plain)), kEscape.attr)) return false;
  out_ += '"';
  if (drop) out_ += '\xFF';
  return true;
}

bool Writer::indent_line(std::size_t depth) {
  out_ += '\n';
  if (opt_.indent == 0 || depth == 0) return true;
  constexpr std::uint64_t kMost = limits::kMaxIndentBytes;
  if (opt_.indent > kMost / depth || indent_total_ + opt_.indent * depth > kMost) {
    return fault(cat("pretty output would need more than ", std::to_string(kMost), " bytes of indentation"));
  }
  const std::uint64_t n = opt_.indent * depth;
  indent_total_ += n;
  out_.append(static_cast<std::size_t>(n), ' ');
  return true;
}

// Whether no element or attribute name of the tree uses the prefix; what the
// tree uses is gathered when the first declaration asks.
bool Writer::unused(std::string_view prefix) {
  if (!used_collected_) collect_used_prefixes(*root_);
  return !used_prefixes_.contains(prefix);
}

bool Writer::droppable(std::string_view prefix) {
  return opt_.drop_namespace_declarations && (prefix.empty() || unused(prefix));
}

// A declaration of the tree not written at all (drop_unused_prefix).
bool Writer::left_out(std::string_view prefix) {
  return !prefix.empty() && opt_.drop_unused_prefix && opt_.drop_unused_prefix(prefix) && unused(prefix);
}

// Writes one namespace declaration; one that is to be left out is wrapped in
// 0xFF bytes, which the last step removes.
bool Writer::declare(std::string_view prefix, std::string_view uri) {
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

void Writer::close_scope(const Frame& f) {
  while (log_.size() > f.log_mark) {
    in_force_[log_.back()].pop_back();
    log_.pop_back();
  }
  while (attr_log_.size() > f.attr_log_mark) {
    attr_in_force_[attr_log_.back()].pop_back();
    attr_log_.pop_back();
  }
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// A declaration that a plugin set as an attribute, held to the rules the
// reader holds declarations to.
bool Writer::declare_by_attribute(const XmlAttribute& a) {
  const std::string_view prefix = a.name.size() > 5 ? std::string_view(a.name).substr(6) : std::string_view();
  const std::string_view uri = a.value;
  if (prefix == "xmlns") return fault("the prefix \"xmlns\" cannot be declared");
  if (prefix == "xml" ? uri != kXmlNamespace : uri == kXmlNamespace || uri == kXmlnsNamespace) {
    return fault(cat(prefix.empty() ? std::string("the default namespace") : cat("the prefix ", quoted(prefix)),
                     " cannot be bound to ", quoted(uri)));
  }
  if (!prefix.empty() && uri.empty()) return fault(cat("the prefix ", quoted(prefix), " cannot be undeclared"));
  attr_in_force_[std::string(prefix)].emplace_back(uri);
  attr_log_.emplace_back(prefix);
  return true;
}

std::optional<std::string_view> Writer::bound_uri(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  for (const Bindings* map : {&attr_in_force_, &in_force_}) {
    if (map->empty()) continue;
    auto it = map->find(prefix);
    if (it != map->end() && !it->second.empty()) return std::string_view(it->second.back());
  }
  return std::nullopt;
}

// Calls `use(i, name, colon)` for each attribute of the tag whose name has a
// prefix other than xmlns (a declaration binds one, it uses none), by
// scan_name's colons (scans_), until it returns false; false then.
template <class Use>
bool Writer::for_each_prefixed(const XmlElement& e, Use&& use) {
  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    const std::size_t colon = scans_[i].colon;
    if (colon == std::string_view::npos) continue;
    const std::string_view name = e.attributes[i].name;
    if (name.substr(0, colon) == "xmlns") continue;
    if (!use(i, name, colon)) return false;
  }
  return true;
}

// Of the items that equal one before them, the first, with the first item it
// equals: (earlier, later), found by sorting their places, in n log n.
template <class T>
std::optional<std::pair<std::size_t, std::size_t>> first_repeat(const std::vector<T>& items) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return items[x] != items[y] ? items[x] < items[y] : x < y; });
  std::optional<std::pair<std::size_t, std::size_t>> best;
  for (std::size_t k = 1; k < order.size(); ++k) {
    // The first of a run of equal items is its earliest, the second the
    // first to repeat it.
    if (items[order[k]] != items[order[k - 1]] || (k >= 2 && items[order[k - 2]] == items[order[k]])) continue;
    if (!best || order[k] < best->second) best = {order[k - 1], order[k]};
  }
  return best;
}

// Every prefix of the tag bound, and no two attributes that are one to the
// reader (one local name, two prefixes bound to one namespace). Each prefix
// is looked up once per tag, and names are compared only when two prefixes
// of the tag are bound to one namespace: most tags that have prefixed
// attributes use one or two prefixes, inkscape: and sodipodi: say, each
// bound to a namespace of its own.
bool Writer::check_prefixes(const XmlElement& e, bool names_repeat) {
  if (e.prefix && *e.prefix != "xmlns" && !bound_uri(*e.prefix)) {
    return fault(
        cat("element name ", quoted(cat(*e.prefix, ":", e.name)), " uses the undeclared prefix ", quoted(*e.prefix)));
  }
  tag_prefixes_.clear();
  bool shared_uri = false;
  bool many = false;
  const bool bound = for_each_prefixed(e, [&](std::size_t, std::string_view name, std::size_t colon) {
    const std::string_view prefix = name.substr(0, colon);
    auto seen = std::find_if(tag_prefixes_.begin(), tag_prefixes_.end(),
                             [&](const PrefixUse& u) { return u.prefix == prefix; });
    if (seen != tag_prefixes_.end()) return true;
    const auto uri = bound_uri(prefix);
    if (!uri) return fault(cat("attribute name ", quoted(name), " uses the undeclared prefix ", quoted(prefix)));
    for (const PrefixUse& u : tag_prefixes_) shared_uri |= u.uri == *uri;
    // Past a few prefixes the search above would grow with their square: the
    // comparison of expanded names takes them all.
    if (tag_prefixes_.size() == limits::kMostListedPrefixes) {
      many = true;
      return false;
    }
    tag_prefixes_.push_back({prefix, *uri});
    return true;
  });
  if (!bound && !many) return false;
  // A name written twice is one attribute to the reader too, and is reported
  // as such.
  return (!shared_uri && !many && !names_repeat) || check_expanded_names(e);
}

// No two attributes of the tag with one namespace and one local name, by
// comparing each prefixed name's (URI, local name), sorted when there are
// many; and every prefix bound.
bool Writer::check_expanded_names(const XmlElement& e) {
  std::vector<std::pair<std::string_view, std::string_view>> expanded;  // (URI, local name)
  std::vector<const XmlAttribute*> named;
  const bool bound = for_each_prefixed(e, [&](std::size_t i, std::string_view name, std::size_t colon) {
    const std::string_view prefix = name.substr(0, colon);
    const auto uri = bound_uri(prefix);
    if (!uri) return fault(cat("attribute name ", quoted(name), " uses the undeclared prefix ", quoted(prefix)));
    expanded.emplace_back(*uri, name.substr(colon + 1));
    named.push_back(&e.attributes[i]);
    return true;
  });
  if (!bound) return false;
  for (std::size_t i = 1; i < expanded.size() && expanded.size() <= limits::kMostPairedNames; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (expanded[i] == expanded[j]) {
        return fault(cat("attributes ", quoted(named[j]->name), " and ", quoted(named[i]->name), " are one attribute"));
      }
    }
  }
  if (expanded.size() > limits::kMostPairedNames) {
    // The same pair as the search above: the first name to repeat one before
    // it, with the first of those.
    const std::optional<std::pair<std::size_t, std::size_t>> pair = first_repeat(expanded);
    if (pair) {
      return fault(cat("attributes ", quoted(named[pair->first]->name), " and ", quoted(named[pair->second]->name),
                       " are one attribute"));
    }
  }
  return true;
}

bool Writer::start_tag(const XmlElement& e, Frame& frame) {
  if (e.prefix ? !is_ncname(*e.prefix) || !is_ncname(e.name) : !scan_name(e.name).valid) {
    return fault(cat("element name ", quoted(e.prefix ? cat(*e.prefix, ":", e.name) : e.name), " is not an XML name"));
  }
  put_name("<", e.prefix, e.name);

  frame.log_mark = log_.size();
  const NsScope* parent_scope = stack_.empty() ? nullptr : stack_.back().scope;
  frame.scope = e.namespaces ? e.namespaces.get() : parent_scope;

  // The declarations written in this tag, for the duplicate test.
  std::vector<std::string> decl_names;
  if (e.namespaces && e.namespaces.get() != parent_scope) {
    // The bindings to consider: the declarations between this scope and the
    // parent's (all of them when the parent's scope is not an ancestor).
    const NsScope* s = e.namespaces.get();
    bool reached = false;
    for (const NsScope* p = s; p; p = p->parent.get()) {
      if (p == parent_scope) {
        reached = true;
        break;
      }
    }
    const std::vector<NsBinding> wanted = bindings_between(s, reached ? parent_scope : nullptr);
    for (const NsBinding& b : wanted) {
      if (b.prefix == "xml" || b.prefix == "xmlns") continue;
      if (b.prefix.empty() && b.uri.empty()) continue;
      auto it = in_force_.find(b.prefix);
      if (it != in_force_.end() && !it->second.empty() && it->second.back() == b.uri) continue;
      if (!b.prefix.empty() && !is_xml_name(b.prefix)) {
        return fault(cat("namespace prefix ", quoted(b.prefix), " is not an XML name"));
      }
      if (left_out(b.prefix)) continue;
      if (!declare(b.prefix, b.uri)) return false;
      decl_names.push_back(b.prefix.empty() ? std::string("xmlns") : cat("xmlns:", b.prefix));
    }
  }

  // One look at each attribute name serves all the tests below.
  scans_.clear();
  for (const XmlAttribute& a : e.attributes) scans_.push_back(scan_name(a.name));
  // A namespace declaration: "xmlns" or "xmlns:..." (the latter needs a valid
  // name to be written at all).
  auto is_decl = [&](std::size_t i) {
    const std::string_view n = e.attributes[i].name;
    const std::size_t colon = scans_[i].colon;
    return (colon == std::string_view::npos ? n.size() == 5 : colon == 5) && n.starts_with("xmlns");
  };

  // Declarations written as attributes bind for the whole tag: first them.
  frame.attr_log_mark = attr_log_.size();
  bool any_prefixed = e.prefix.has_value();
  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    const XmlAttribute& a = e.attributes[i];
    if (scans_[i].colon == std::string_view::npos && !is_decl(i)) continue;
    any_prefixed = true;
    if (!scans_[i].valid) return fault(cat("attribute name ", quoted(a.name), " is not an XML name"));
    if (is_decl(i) && !declare_by_attribute(a)) return false;
  }
  const std::optional<std::string_view> repeated = repeated_name(e, decl_names);
  if (any_prefixed && !check_prefixes(e, repeated.has_value())) return false;

  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    const XmlAttribute& a = e.attributes[i];
    if (!scans_[i].valid) return fault(cat("attribute name ", quoted(a.name), " is not an XML name"));
    const bool drop = is_decl(i) &&
                      droppable(a.name.size() > 5 ? std::string_view(a.name).substr(6) : std::string_view());
    if (!write_attribute(a.name, a.value, drop)) return false;
  }

  if (repeated) return fault(cat("attribute ", quoted(*repeated), " written twice in one tag"));

  if (e.children.empty()) {
    out_.append(opt_.pretty ? std::string_view(" />") : std::string_view("/>"));
  } else {
    out_ += '>';
  }
  return true;
}

// A word made of a name's length and its first and last bytes: equal names
// have equal keys, and names of one key are mostly equal (names of one
// prefix, "inkscape:label" and "inkscape:collect", differ in their last
// eight bytes). Loads of four or eight bytes, no loop over each.
std::uint64_t name_key(std::string_view s) {
  const std::size_t n = s.size();
  const char* const p = s.data();
  std::uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t h = 0, t = 0;
    std::memcpy(&h, p, 4);
    std::memcpy(&t, p + n - 4, 4);
    head = h;
    tail = t;
  } else if (n > 0) {
    head = std::uint64_t(static_cast<unsigned char>(p[0])) | std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
           std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  return head ^ std::rotl(tail, 23) ^ (std::uint64_t(n) << 56);
}

// A name that stands twice among the declarations and attributes of this tag
// (the first to repeat one before it), or none. Of a few names each is held
// only against those before it whose key falls into the same of 64 bins:
// most tags have no two names in one bin, and then no pair is compared at
// all.
std::optional<std::string_view> Writer::repeated_name(const XmlElement& e, const std::vector<std::string>& decl_names) {
  const std::size_t total = decl_names.size() + e.attributes.size();
  auto name_at = [&](std::size_t i) -> std::string_view {
    return i < decl_names.size() ? std::string_view(decl_names[i])
                                 : std::string_view(e.attributes[i - decl_names.size()].name);
  };
  constexpr std::size_t kFew = limits::kMostPairedNames;
  if (total <= kFew) {
    std::uint64_t keys[kFew];
    unsigned char bins[kFew];
    std::uint64_t filled = 0;
    for (std::size_t i = 0; i < total; ++i) {
      const std::string_view name = name_at(i);
      const std::uint64_t key = name_key(name);
      const auto bin = static_cast<unsigned char>((key * 0x9E3779B97F4A7C15u) >> 58);
      if ((filled >> bin) & 1) {
        for (std::size_t j = 0; j < i; ++j) {
          if (bins[j] == bin && keys[j] == key && name_at(j) == name) return name;
        }
      }
      filled |= std::uint64_t{1} << bin;
      keys[i] = key;
      bins[i] = bin;
    }
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  names.reserve(total);
  for (std::size_t i = 0; i < total; ++i) names.push_back(name_at(i));
  if (const auto pair = first_repeat(names)) return names[pair->second];
  return std::nullopt;
}

void Writer::before_markup() {
  // Inside text content a line break would be drawn as a space.
  if (!opt_.pretty || in_text_ > 0) return;
  const Note inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (inner == Note::Text || stack_.empty()) return;
  indent_line(stack_.size());
}

bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return is_unicode_space(decode_utf8(s, i));
}

bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t k = s.size() - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  std::size_t j = k;
  return is_unicode_space(decode_utf8(s, j)) && j == s.size();
}

void Writer::write_comment(const std::string& text) {
  out_ += "<!--";
  if (!starts_with_space(text)) out_ += ' ';
  out_ += text;
  if (!ends_with_space(text)) out_ += ' ';
  out_ += "-->";
}

void Writer::collect_used_prefixes(const XmlElement& root) {
  used_collected_ = true;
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
  if (s.find('\xFF') == std::string::npos) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < s.size();) {
    if (s[r] == '\xFF') {
      const std::size_t close = s.find('\xFF', r + 1);
      r = close + 1;
      if (r < s.size() && s[r] == ' ') ++r;
      continue;
    }
    s[w++] = s[r++];
  }
  s.resize(w);
}

// The compact clean-up: white space after ">" up to a "<" goes, except the
// runs that start at an offset of `kept` (ascending), then every " />"
// becomes "/>". One pass over the ">" characters does both: a " />" is never
// part of a run that goes, nor made by removing one.
void compact_cleanup(std::string& s, const std::vector<std::size_t>& kept) {
  std::size_t next_kept = 0;
  const std::size_t n = s.size();
  std::size_t w = 0;  // s[0, w) is final; s[r, n) not yet looked at
  std::size_t r = 0;
  auto keep = [&](std::size_t until) {
    if (w != r) std::memmove(s.data() + w, s.data() + r, until - r);
    w += until - r;
    r = until;
  };
  for (std::size_t gt = s.find('>'); gt != std::string::npos; gt = s.find('>', gt + 1)) {
    if (gt >= 2 && s[gt - 1] == '/' && s[gt - 2] == ' ') {
      keep(gt - 2);
      r = gt - 1;  // drop the space
    }
    if (gt + 1 >= n) break;
    const unsigned char next = static_cast<unsigned char>(s[gt + 1]);
    if (next == '<' || !(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == 0x0B || next == 0x0C ||
                         next >= 0x80)) {
      continue;
    }
    std::size_t j = gt + 1;
    while (j < n) {
      std::size_t k = j;
      if (!is_unicode_space(decode_utf8(s, k))) break;
      j = k;
    }
    while (next_kept < kept.size() && kept[next_kept] < gt + 1) ++next_kept;
    if (j > gt + 1 && j < n && s[j] == '<' && !(next_kept < kept.size() && kept[next_kept] == gt + 1)) {
      keep(gt + 1);
      r = j;  // drop the run
    }
    gt = j - 1;
  }
  keep(n);
  s.resize(w);
}

void Writer::write_pi(const XmlProcessingInstruction& pi) {
  out_ += "<?";
  out_ += pi.target;
  if (pi.data) {
    out_ += ' ';
    // The compact clean-up would join the target to data that begins with
    // "/>"; one more space keeps the instruction readable.
    if (!opt_.pretty && pi.data->starts_with("/>")) out_ += ' ';
    out_ += *pi.data;
  }
  out_ += "?>";
}

bool Writer::write_node(const XmlNode& node) {
  Note& inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (const auto* t = std::get_if<XmlText>(&node.value)) {
    if (in_text_ > 0 && !opt_.pretty && !out_.empty() && out_.back() == '>') kept_runs_.push_back(out_.size());
    if (!escape(t->text, kEscape.text)) return false;
    inner = Note::Text;
  } else if (const auto* c = std::get_if<XmlCData>(&node.value)) {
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
    write_pi(*pi);
    inner = Note::Markup;
  }
  return error_.empty();
}

Result<std::string> Writer::run(const XmlElement& root) {
  root_ = &root;
  out_.reserve(std::max<std::size_t>(opt_.size_hint + opt_.size_hint / 8, 4096));

  auto open = [&](const XmlElement& e) -> bool {
    before_markup();
    Frame f{&e};
    if (!error_.empty() || !start_tag(e, f)) return false;
    if (e.children.empty()) {
      // Closed in its start tag: its declarations end here.
      close_scope(f);
      (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
    } else {
      f.note = Note::Markup;
      f.text_content = e.has(kTextContent);
      if (f.text_content) ++in_text_;
      stack_.push_back(f);
    }
    return true;
  };

  // The style sheet instructions that stood before the root come first.
  if (root.before) {
    for (const XmlProcessingInstruction& pi : *root.before) {
      write_pi(pi);
      if (opt_.pretty) out_ += '\n';
    }
  }
  if (!open(root)) return fail(std::move(error_));
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next < f.el->children.size()) {
      const XmlNode& child = f.el->children[f.next++];
      if (const XmlElement* ce = child.element()) {
        if (!open(*ce)) return fail(std::move(error_));
      } else if (!write_node(child)) {
        return fail(std::move(error_));
      }
      continue;
    }
    const XmlElement& e = *f.el;
    if (opt_.pretty && f.note == Note::Markup && in_text_ == 0 && !indent_line(stack_.size() - 1)) {
      return fail(std::move(error_));
    }
    put_name("</", e.prefix, e.name);
    out_ += '>';
    close_scope(f);
    if (f.text_content) --in_text_;
    stack_.pop_back();
    (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
  }
  if (!error_.empty()) return fail(std::move(error_));

  if (!opt_.pretty) compact_cleanup(out_, kept_runs_);
  drop_marked(out_);
  std::string_view trimmed = trim_unicode(out_);
  if (trimmed.size() != out_.size()) {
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

Result<std::string> serialize_element(const XmlElement& root, bool pretty, std::uint64_t indent) {
  WriteOptions o;
  o.pretty = pretty;
  o.indent = indent;
  return serialize_element(root, o);
}

}  // namespace lirk::svg
