// The small helpers through which plugins, reports and tools look at the
// document tree: names, attributes, walks, text content and style texts.
// None of them fails, and none recurses: the walks keep explicit stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/inline_stack.h"
#include "svg/xml/xml.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lirk::svg {

// The part of `name` after its last "}", then of that the part after its last
// ":" (xlink:href -> href, {uri}x -> x, a:b:c -> c, "a:" -> ""). Whichever of
// the two comes last is where the local name starts, so one backward scan
// finds it. For element names: an attribute is named by its whole key (see
// attr_value), and only a few tests look at the local part of a prefixed one
// (the removals for safety, removeXlink).
inline std::string_view local_name(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] == ':' || name[i - 1] == '}') return name.substr(i);
  }
  return name;
}

// Whether local_name(name) is `local`, for a `local` that is plain (not
// empty, and without ':' or '}'): told from the end of `name`, without
// looking for where its prefix ends.
inline bool has_plain_local_name(std::string_view name, std::string_view local) {
  if (name.size() < local.size() || name.back() != local.back() || !name.ends_with(local)) return false;
  const std::size_t k = name.size() - local.size();
  return k == 0 || name[k - 1] == ':' || name[k - 1] == '}';
}

// The value of the attribute stored under `name`. An attribute's name is its
// key as a whole: one of another namespace keeps its prefix (inkscape:label)
// and is never the SVG attribute of its local name (label).
inline std::optional<std::string_view> attr_value(const XmlElement& e, std::string_view name) {
  for (const XmlAttribute& a : e.attributes) {
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

// Removes every attribute of `e` (not of its children) stored under `name`.
void attr_remove(XmlElement& e, std::string_view name);

// The byte position of the first occurrence of `needle` (given in small
// letters) in `text` with ASCII capitals read as small letters; searching
// starts at `from`.
std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from = 0);

// Whether `text` with its ASCII letters lowered is `lower`; whether it
// begins with `lower` so.
bool folds_to(std::string_view text, std::string_view lower);
bool starts_folded(std::string_view text, std::string_view lower);

// Appends `e` and all its descendant elements, in pre-order.
void walk_ref(XmlElement& e, std::vector<XmlElement*>& out);

// The text and CDATA content of all descendants, in document order, joined.
std::string element_text(const XmlElement& e);
// The same, paid for from `budget` (one unit per node passed and per text
// byte); none when the budget runs out before the whole subtree is read.
std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget);
// What reading the whole tree once costs in those units.
std::size_t tree_read_cost(XmlElement& root);
// The margin above one pass over the tree that readers of style texts allow
// themselves (nested style elements would otherwise reread their text).
inline constexpr std::size_t kStyleRereadCost = std::size_t{1} << 22;

// The position of the first byte at or after `from` that is one of `stops`
// and stands outside quoted strings ("..." or '...', a backslash escaping the
// next byte, a line feed ending an unclosed one), comments (/* ... */) and
// parentheses (unless "(" is itself a stop); none when there is no such byte.
std::optional<std::size_t> css_find(std::string_view text, std::size_t from, std::string_view stops);

// Calls `at(i)` for every place css_find would stop at in turn (each search
// going on after the last stop), until `at` returns false or the text or an
// unclosed comment ends.
void css_scan(std::string_view text, std::size_t from, std::string_view stops, bool (*at)(void*, std::size_t),
              void* context);
template <class F>
void css_scan(std::string_view text, std::size_t from, std::string_view stops, F&& at) {
  using Fn = std::remove_reference_t<F>;
  css_scan(
      text, from, stops, [](void* c, std::size_t i) -> bool { return (*static_cast<Fn*>(c))(i); },
      const_cast<void*>(static_cast<const void*>(&at)));
}

// Calls `emit(name, value)` for each declaration of a style text, in text
// order: the text is cut at each ";" and each piece at its first ":" that
// css_find sees, name and value trimmed of Unicode white space; pieces
// without ":" are skipped.
void for_each_declaration(std::string_view style,
                          const std::function<void(std::string_view, std::string_view)>& emit);

// The pieces of a style text as for_each_declaration cuts it, one by one:
//   StylePieces pieces(style);
//   while (pieces.next()) { ... pieces.from(), pieces.colon(), pieces.end() ... }
// A piece is the text's [from, end), and colon is the place in the text of
// its first ":" that cuts (npos when it has none). spaced() is false only
// when no byte of the piece may be white space, so that nothing in it needs
// trimming. The text must outlive the object.
//
// While no byte opens a string, comment or escape, every ";" and ":" outside
// parentheses cuts: the text is taken sixteen bytes at a time, and only the
// bytes that matter are visited, from a bit mask. From the start of the
// piece that holds another such byte on (at a cut nothing is open, so it may
// start anew there), each piece is cut by css_find: its end at the next ";",
// then its first ":" within it.
class StylePieces {
 public:
  explicit StylePieces(std::string_view style) : data_(style.data()), size_(style.size()) {
    if (size_ > 0) load();
  }

  bool next() {
    if (done_) return false;
    from_ = next_from_;
    colon_ = std::string_view::npos;
    if (!general_) {
      for (;;) {
        while (bits_ == 0) {
          base_ += 16;
          if (base_ >= size_) {
            end_ = size_;
            done_ = true;
            return true;
          }
          load();
        }
        const std::size_t i = base_ + static_cast<std::size_t>(__builtin_ctz(bits_));
        bits_ &= bits_ - 1;
        const char c = data_[i];
        if (c == ';') {
          if (depth_ == 0) {
            end_ = i;
            next_from_ = i + 1;
            return true;
          }
        } else if (c == ':') {
          if (depth_ == 0 && colon_ == std::string_view::npos) colon_ = i;
        } else if (c == '(') {
          ++depth_;
        } else if (c == ')') {
          if (depth_ > 0) --depth_;
        } else {
          general_ = true;
          spaced_end_ = SIZE_MAX;  // the general cut does not tell
          break;
        }
      }
    }
    const std::string_view text(data_, size_);
    const std::optional<std::size_t> semicolon = css_find(text, from_, ";");
    end_ = semicolon.value_or(size_);
    done_ = !semicolon;
    next_from_ = end_ + 1;
    colon_ = css_find(text.substr(0, end_), from_, ":").value_or(std::string_view::npos);
    return true;
  }

  std::size_t from() const { return from_; }
  std::size_t colon() const { return colon_; }
  std::size_t end() const { return end_; }
  bool spaced() const { return spaced_end_ > from_; }
  // After the last piece: true when every piece was cut without the general
  // scan (no byte opened a string, comment or escape) and no parenthesis was
  // left open at the end.
  bool plainly_closed() const { return !general_ && depth_ == 0; }

 private:
  // The masks of the block at base_: in bits_ the bytes of ";", ":", "(",
  // ")" and those that open a string, comment or escape ('"', "'", "/",
  // "\"); in spaced_end_ the end of the last block that holds a byte that
  // may begin or end Unicode white space (below "!" and all from 0x80 on).
  void load() {
    const char* p = data_ + base_;
    unsigned shift = 0;
    char tail[16] = {};
    if (size_ - base_ < 16) {
      if (size_ >= 16) {
        // The last sixteen bytes, with those already seen shifted out.
        shift = static_cast<unsigned>(16 - (size_ - base_));
        p = data_ + size_ - 16;
      } else {
        std::memcpy(tail, data_, size_);  // zeros after the text
        p = tail;
      }
    }
    unsigned cuts;
    unsigned spaces;
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    // ";" and ":" differ in the low bit only, and so do "(" and ")"; with the
    // bit of 8 set, "'" and "/" are the only bytes that read as "/".
    const __m128i low_set = _mm_or_si128(block, _mm_set1_epi8(1));
    const __m128i stops = _mm_or_si128(eq(low_set, ';'), eq(low_set, ')'));
    const __m128i odd = _mm_or_si128(_mm_or_si128(eq(_mm_or_si128(block, _mm_set1_epi8(8)), '/'), eq(block, '"')),
                                     eq(block, '\\'));
    cuts = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, odd)));
    // Below "!" as signed bytes: the controls, the space and all of 0x80 on.
    spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8('!'))));
#else
    cuts = spaces = 0;
    for (unsigned k = 0; k < 16; ++k) {
      const char c = p[k];
      const bool notable = c == ';' || c == ':' || c == '(' || c == ')' || c == '"' || c == '\'' || c == '/' || c == '\\';
      cuts |= unsigned{notable} << k;
      spaces |= unsigned{static_cast<signed char>(c) < '!'} << k;
    }
#endif
    if (size_ < 16) spaces &= (1u << size_) - 1;  // not the zeros after the text
    bits_ = cuts >> shift;
    if ((spaces >> shift) != 0) spaced_end_ = base_ + 16;
  }

  const char* data_;
  std::size_t size_;
  std::size_t base_ = 0;   // the block whose bits are being visited
  unsigned bits_ = 0;      // its bits not yet visited
  std::size_t depth_ = 0;  // parentheses open
  std::size_t spaced_end_ = 0;
  bool general_ = false;
  bool done_ = false;
  std::size_t next_from_ = 0;
  std::size_t from_ = 0;
  std::size_t colon_ = std::string_view::npos;
  std::size_t end_ = 0;
};

// Calls `emit(piece, colon)` for each piece of a style text as
// for_each_declaration cuts it, untrimmed, with the place of its first ":"
// in the piece (npos when it has none), as StylePieces cuts them; an `emit`
// that returns false stops it.
template <class F>
void for_each_style_piece(std::string_view style, F&& emit) {
  for (StylePieces pieces(style); pieces.next();) {
    const std::string_view piece(style.data() + pieces.from(), pieces.end() - pieces.from());
    const std::size_t colon = pieces.colon() == std::string_view::npos ? pieces.colon() : pieces.colon() - pieces.from();
    if constexpr (std::is_same_v<decltype(emit(piece, colon)), bool>) {
      if (!emit(piece, colon)) return;
    } else {
      emit(piece, colon);
    }
  }
}

// The value without a final "!important" marker (any case, spaces allowed
// around the "!"), trimmed; none when it carries no such marker.
std::optional<std::string_view> without_important(std::string_view value);

// The properties a shorthand (font, marker, ...) sets; none for other names.
std::span<const std::string_view> shorthand_parts(std::string_view name);

// A style text split into declarations as for_each_declaration cuts it and
// resolved as a style sheet resolves one declaration block: a later duplicate
// wins unless only the earlier one is marked !important, and a shorthand
// (font, marker, ...) drops the earlier declarations of the properties it
// sets, so that writing the map in name order keeps its meaning. The map
// iterates in ascending byte order of name, and is searched by view.
using StyleMap = std::map<std::string, std::string, std::less<>>;
StyleMap parse_style(std::optional<std::string_view> style);

// The declarations as name:value pairs joined by ";", sorted by name.
std::string style_text(const StyleMap& style);

// style_text(parse_style(style)), without building the map when no name is
// said twice and no shorthand follows a property it sets (then the map holds
// every declaration as it stands).
std::string merged_style_text(std::string_view style);

// Writes merged_style_text(style) into `out` and returns true; returns false,
// leaving `out` as it was, when `style` is canonical (is_canonical_style), so
// already its own merged text. One scan of the text.
bool merge_style_into(std::string_view style, std::string& out);
// The same; when it writes, `written_canonical` tells whether the text
// written is sure to be canonical (is_canonical_style): false when that is
// not known.
bool merge_style_into(std::string_view style, std::string& out, bool& written_canonical);

// True when `style` already is style_text(parse_style(style)): every piece
// has a ":" with nothing to trim around name or value, and the names rise
// strictly in byte order (so no duplicate, and a shorthand comes before the
// properties it sets and drops none of them). Such a text is read in order
// without building the map.
bool is_canonical_style(std::string_view style);

// The entries of parse_style(style), in the map's order, as views: a
// canonical text is read where it stands, any other through the map. The
// views stay valid while the text and this object do.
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

// Puts a declaration into `style` over every one already there: it takes the
// place of the one of the same name and drops those of the properties it sets
// as a shorthand.
void override_declaration(StyleMap& style, std::string_view name, std::string_view value);

// Runs `action` on `root`, then on every descendant element in document
// order (pre-order). The action may change the element it is given, its
// children included; the children are taken after it returns.
template <class F>
void walk_mut(XmlElement& root, F&& action) {
  InlineStack<XmlElement*> todo{&root};
  while (!todo.empty()) {
    XmlElement* e = todo.back();
    todo.pop_back();
    action(*e);
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back(c);
    }
  }
}

// Runs `action` on every element after all of its descendants (post-order),
// the root last. The action may rebuild the children of the element it is
// given; it must not touch the element's ancestors or siblings.
template <class F>
void walk_post_mut(XmlElement& root, F&& action) {
  struct Frame {
    XmlElement* e;
    std::size_t next;
  };
  InlineStack<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.e->children.size()) {
      XmlElement* c = f.e->children[f.next++].element();
      if (c) stack.push_back({c, 0});
      continue;
    }
    XmlElement* e = f.e;
    stack.pop_back();
    action(*e);
  }
}

// Removes, among the children of `root`, every element that passes `test`
// (with its subtree), then does the same below each remaining element child,
// in document order. The root itself is never tested. `test` takes the
// element, or its parent and the element. Returns whether anything was removed.
template <class Test>
bool remove_children_by(XmlElement& root, Test&& test) {
  bool removed = false;
  InlineStack<XmlElement*> todo{&root};
  while (!todo.empty()) {
    XmlElement* e = todo.back();
    todo.pop_back();
    const std::size_t before = e->children.size();
    std::erase_if(e->children, [&](XmlNode& n) {
      XmlElement* c = n.element();
      if constexpr (std::is_invocable_v<Test&, const XmlElement&, const XmlElement&>) {
        return c && test(static_cast<const XmlElement&>(*e), static_cast<const XmlElement&>(*c));
      } else {
        return c && test(static_cast<const XmlElement&>(*c));
      }
    });
    removed |= e->children.size() != before;
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (XmlElement* c = it->element()) todo.push_back(c);
    }
  }
  return removed;
}

// Calls `found(begin, end)` for the id of every url(#id) in `text`: "url("
// in any case, white space, an optional quote, "#" and the id, which ends at
// the closing quote, or else at ")" or white space.
template <class F>
void for_each_url_reference(std::string_view text, F&& found) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  // Most values (path data, numbers) hold no parenthesis at all.
  std::size_t from = text.find('(');
  if (from == std::string_view::npos) return;
  from = from < 3 ? 0 : from - 3;
  while (const std::optional<std::size_t> at = lower_find(text, "url(", from)) {
    std::size_t i = *at + 4;
    from = i;
    while (i < text.size() && space(text[i])) ++i;
    char quote = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
    if (i >= text.size() || text[i] != '#') continue;
    const std::size_t begin = ++i;
    while (i < text.size() && (quote ? text[i] != quote : text[i] != ')' && !space(text[i]))) ++i;
    found(begin, i);
    from = i;  // each byte read once, however many openings a quoted text holds
  }
}

// Calls `found(id)` for every id that an attribute of `e` refers to: by
// url(#id) anywhere, or by an href of "#id".
template <class F>
void for_each_attribute_reference(const XmlElement& e, F&& found) {
  for (const XmlAttribute& a : e.attributes) {
    const std::string_view v = a.value;
    if (a.name == "href" && v.starts_with('#')) found(v.substr(1));
    for_each_url_reference(v, [&](std::size_t begin, std::size_t end) { found(v.substr(begin, end - begin)); });
  }
}

// The value an element gives a property itself: its declaration in the style
// attribute (as parse_style reads it), else its first attribute of that local
// name; none when it gives none.
std::optional<std::string> own_property(const XmlElement& e, std::string_view name);

// Where presentation properties may be in effect. These answers err on the
// side of "yes": a plugin that must not change the drawing asks them before it
// rewrites geometry.

// The text of every style element of the tree (local name "style"), joined
// in document order; none when reading them would cost more than one pass
// over the tree plus kStyleRereadCost.
std::optional<std::string> style_sheets_text(XmlElement& root);

// Tests on a property's value: any value but none (ASCII case ignored, white
// space trimmed); a value that refers to something by url(...).
bool value_not_none(std::string_view value);
bool value_has_url(std::string_view value);

// Whether a style sheet text may give the property `name` (ASCII case ignored)
// a value that passes `test` for some element: a declaration of it whose value
// passes, or anything that can bring in or hide declarations (@import, a
// backslash escape, var(...)).
bool sheet_may_declare(std::string_view sheet, std::string_view name, bool (*test)(std::string_view));

// Whether a selector of a style sheet text may name the element type `tag`:
// the word occurs anywhere in the text (ASCII case ignored) other than as part
// of a longer name, a class, an id or a pseudo-class.
bool sheet_may_name_type(std::string_view sheet, std::string_view tag);

// Whether a selector of a style sheet text may match an element by its place
// in the tree, so that removing another element could change what it
// matches: a structural pseudo-class (:first-child, :nth-of-type(...),
// :empty and the like), :has(...) or a sibling combinator ("+", "~"); with
// `by_ancestors` also a descendant or child combinator (white space, ">"),
// which matter once elements move to other parents; also inside the
// parentheses of :is(), :not() and the like. It errs towards yes: white space
// beside a comment inside a selector counts as a combinator.
bool sheet_may_select_by_place(std::string_view sheet, bool by_ancestors);

// Whether a selector of a style sheet text may match an element of type
// `tag` that has no attribute at all: one whose last compound names that type
// (ASCII case ignored, in any namespace), any type or none, and asks for no
// class, id or attribute outside parentheses.
bool sheet_may_select_bare(std::string_view sheet, std::string_view tag);

// Whether the style sheets of the tree (style_sheets_text) may select an
// element by its place (sheet_may_select_by_place); true when they cannot be
// read.
bool sheets_select_by_place(XmlElement& root, bool by_ancestors);

// Whether removing a child of `parent` leaves the others drawn as they were,
// as far as its place goes: not under a switch, which draws the first of its
// children that passes its tests, so that another could come into view.
inline bool removal_keeps_choice(const XmlElement& parent) { return !has_plain_local_name(parent.name, "switch"); }

// How the selectors of a style sheet text test an attribute: not at all, only
// for being there ([name]), or by its value ([name=...], [name^=...] and the
// other matches).
enum class AttributeTest : std::uint8_t { none, presence, value };

// The strongest test that an attribute selector of a style sheet text makes
// of the attribute `name` (ASCII case ignored, with or without a namespace
// prefix), strings and comments passed over; a selector that an escape could
// make name it counts as a test of its value.
AttributeTest sheet_attribute_test(std::string_view sheet, std::string_view name);

// The text with every closed /* ... */ comment outside quoted strings and
// parentheses taken out; an unclosed one stays as text.
std::string css_without_comments(std::string_view text);

// Whether the block of an at-rule (its prelude, from the "@") styles no
// element, so that what it declares cannot compete with an element's own
// declarations: @font-face, @keyframes, @page and the like.
bool at_rule_styles_no_element(std::string_view at_rule);

// The position of the "}" that closes the block opened at `open`, or none.
std::optional<std::size_t> css_block_end(std::string_view text, std::size_t open);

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

// The ids that an href of the tree names ("#id"), viewing the attribute
// values: sorted, each once.
std::vector<std::string_view> href_targets(XmlElement& root);

// One presentation property asked about: its name, whether it is inherited,
// and the test its value must pass to count as in effect.
struct PropertyTest {
  std::string_view name;
  bool inherited = true;
  bool (*holds)(std::string_view value) = value_not_none;
};

// What may be in effect at one element: the bits i (at most 32) for which
// tests[i] may hold there, their union over the element's ancestors, and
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
void for_each_in_effect(XmlElement& root, std::span<const PropertyTest> tests, std::optional<std::string_view> sheets,
                        const std::function<bool(XmlElement&, bool)>& wanted,
                        const std::function<void(XmlElement&, const InEffect&)>& visit);

}  // namespace lirk::svg
