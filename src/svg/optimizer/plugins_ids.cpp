// The id plugins: cleanupIds removes the ids nothing names, prefixIds puts a
// prefix before every id and every reference to one, with the scanners that
// find those references.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/limits.h"
#include "base/text_match.h"
#include "base/unicode.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"

namespace lirk::svg {

namespace {

// Inserts `what` at each of `places` (places into `text` as it was).
void insert_at(std::string& text, std::vector<std::size_t>& places, std::string_view what) {
  if (places.empty()) return;
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::string out;
  out.reserve(text.size() + places.size() * what.size());
  std::size_t copied = 0;
  for (const std::size_t at : places) {
    out.append(text, copied, at - copied);
    out += what;
    copied = at;
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// Calls `found(begin, end)` for the text X of every "url(X)" in `text` whose
// X does not begin with "#".
template <class F>
void for_each_bare_url(std::string_view text, F&& found) {
  std::size_t from = 0;
  std::size_t close = 0;  // the first ")" at or after `from`, once looked for
  while (true) {
    const std::size_t at = text.find("url(", from);
    if (at == std::string_view::npos) return;
    const std::size_t begin = at + 4;
    if (close < begin) close = text.find(')', begin);
    if (close == std::string_view::npos) return;
    if (close > begin && text[begin] != '#') found(begin, close);
    from = begin;
  }
}

// Calls `found(begin, end)` for the name after every "#" in the selectors of
// a style sheet; declarations (where #2a78c1 is a colour), comments and
// strings are passed over. The blocks of @media, @supports and the like hold
// rules; every other block holds declarations.
template <class F>
void for_each_selector_id(std::string_view css, F&& found) {
  auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::vector<bool> blocks;  // per open block: whether it holds rules
  bool rules = true;
  std::size_t prelude = 0;  // where the text before the next "{" begins
  for (std::size_t i = 0; i < css.size();) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t end = css.find("*/", i + 2);
      const bool leading = trim_unicode(css.substr(prelude, i - prelude)).empty();
      i = end == std::string_view::npos ? css.size() : end + 2;
      if (leading) prelude = i;
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < css.size() && css[i] != c) i += css[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '\\') {
      i += 2;
    } else if (c == '{') {
      bool holds_rules = false;
      if (rules) {
        std::string_view head = trim_unicode(css.substr(prelude, i - prelude));
        for (std::string_view at : {"@media", "@supports", "@document", "@-moz-document", "@layer", "@container",
                                    "@scope", "@starting-style"}) {
          if (head.size() >= at.size() && lower_find(head.substr(0, at.size()), at) == 0) holds_rules = true;
        }
      }
      blocks.push_back(holds_rules);
      rules = holds_rules;
      prelude = ++i;
    } else if (c == '}') {
      if (!blocks.empty()) blocks.pop_back();
      rules = blocks.empty() || blocks.back();
      prelude = ++i;
    } else if (c == ';' && rules) {
      prelude = ++i;
    } else if (c == '#' && rules) {
      const std::size_t begin = ++i;
      while (i < css.size() && name_char(css[i])) ++i;
      found(begin, i);
    } else {
      ++i;
    }
  }
}

// An element's id, with the element.
struct OwnedId {
  std::string_view id;
  XmlElement* e;
  std::uint64_t key = 0;  // the first eight bytes of id, as a number of their order
  std::size_t index = 0;  // into the distinct ids
};

// Calls `feed` with every value and text of the tree that may name an id:
// attribute values, texts, comments and processing instructions, each read
// as it is meant, not as written (an id holding "&" is written "&amp;" and
// still named by "#" and itself). Each is searched on its own: no match runs
// from one into the next.
template <class F>
void for_each_searched_text(XmlElement& root, F&& feed) {
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlAttribute& a : e.attributes) feed(a.value);
    for (const XmlNode& n : e.children) {
      if (const auto* t = std::get_if<XmlText>(&n.value)) feed(t->text);
      if (const auto* cd = std::get_if<XmlCData>(&n.value)) feed(cd->text);
      if (const auto* c = std::get_if<XmlComment>(&n.value)) feed(c->text);
      if (const auto* pi = std::get_if<XmlProcessingInstruction>(&n.value)) feed(pi->data.value_or(""));
    }
  });
}

// Each element's id with the element, in byte order of the ids (elements of
// one id in the order of the walk), so that equal ids sit together.
std::vector<OwnedId> sorted_ids(XmlElement& root) {
  std::vector<OwnedId> owned;
  walk_mut(root, [&](XmlElement& e) {
    if (const auto id = attr_value(e, "id")) owned.push_back({*id, &e, leading_bytes_key(*id)});
  });
  // Most ids part within their first eight bytes: one comparison of numbers.
  std::stable_sort(owned.begin(), owned.end(),
                   [](const OwnedId& a, const OwnedId& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
  return owned;
}

// The distinct ids of `owned` (sorted), in order, with each entry's index set.
std::vector<std::string_view> distinct_ids(std::vector<OwnedId>& owned) {
  std::vector<std::string_view> ids;
  ids.reserve(owned.size());
  for (OwnedId& o : owned) {
    if (ids.empty() || ids.back() != o.id) ids.push_back(o.id);
    o.index = ids.size() - 1;
  }
  return ids;
}

// Which of `named` (sorted, distinct, none empty) occur after a "#" in some
// searched text, and whether any text holds a "#" at all.
struct IdSearch {
  std::vector<bool> found;
  bool any_hash = false;
};

// The search by sorting. The text after each "#" that may name an id (one
// followed by a byte that begins some id), cut to the length of the longest
// id: an id occurs after a "#" exactly when it begins one of them. Once those
// are sorted, the ones an id begins stand together from the place where the
// id itself would go, so one merge of the two sorted lists marks every id.
// It takes room for every such "#" and a sort whose comparisons grow with the
// length of the ids: past limits::id_sort_room and limits::id_sort_bytes of
// the size of the texts, checked as the entries are made, it gives up (none). Measured with callgrind inside
// optimize_svg, one pass of the default preset over half of Tango and over
// Adwaita with a quarter of Breeze: 1.4% and 1.8% fewer instructions than
// the automaton alone.
std::optional<IdSearch> search_by_sorting(XmlElement& root, std::span<const std::string_view> named) {
  std::array<bool, 256> begins_id{};
  std::size_t longest = 0;
  for (const std::string_view id : named) {
    begins_id[static_cast<unsigned char>(id[0])] = true;
    longest = std::max(longest, id.size());
  }
  struct After {
    std::uint64_t key;  // leading_bytes_key(text)
    std::string_view text;
  };
  std::size_t fed = 0;
  for_each_searched_text(root, [&](std::string_view text) { fed += text.size(); });
  const std::size_t most_entries = limits::id_sort_room(fed) / sizeof(After);
  const std::size_t most_kept = limits::id_sort_bytes(fed);
  std::vector<After> after;
  std::size_t kept = 0;
  bool within = true;
  bool any_hash = false;
  // Each "#" of a text, as long as the bounds hold.
  auto add_after_hashes = [&](std::string_view text) {
    std::size_t at = text.find('#');
    while (within && at != std::string_view::npos) {
      any_hash = true;
      if (at + 1 == text.size()) return;
      const auto c = static_cast<unsigned char>(text[at + 1]);
      if (begins_id[c]) {
        const std::string_view rest = text.substr(at + 1, longest);
        kept += rest.size();
        if (after.size() == most_entries || kept > most_kept) {
          within = false;
          return;
        }
        if (after.size() == after.capacity()) {
          after.reserve(std::min(most_entries, std::max<std::size_t>(64, 2 * after.size())));
        }
        after.push_back({leading_bytes_key(rest), rest});
      }
      // The next "#" is often the very next byte (a run of them).
      at = c == '#' ? at + 1 : text.find('#', at + 2);
    }
  };
  for_each_searched_text(root, [&](std::string_view text) {
    if (within) add_after_hashes(text);
  });
  if (!within) return std::nullopt;
  std::sort(after.begin(), after.end(),
            [](const After& a, const After& b) { return a.key != b.key ? a.key < b.key : a.text < b.text; });
  IdSearch out{std::vector<bool>(named.size(), false), any_hash};
  std::size_t j = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    while (j < after.size() && after[j].text < named[i]) ++j;
    out.found[i] = j < after.size() && after[j].text.starts_with(named[i]);
  }
  return out;
}

// The search by the automaton: one step per byte fed, with no bound.
IdSearch search_by_automaton(XmlElement& root, std::span<const std::string_view> named) {
  TextMatcher matcher(named, '#');
  bool any_hash = false;
  for_each_searched_text(root, [&](std::string_view text) {
    any_hash = any_hash || text.find('#') != std::string_view::npos;
    matcher.feed(text);
  });
  return {matcher.occurring(), any_hash};
}

// Which of the distinct `ids` (sorted) are named: a "#" directly followed by
// the id occurs in some searched text. The texts url("#X") and url('#X') hold
// "#X" themselves, so that one search covers them. An empty id is named by
// any "#".
std::vector<bool> named_ids(XmlElement& root, std::span<const std::string_view> ids) {
  const bool empty_id = ids.front().empty();
  const std::span<const std::string_view> named = ids.subspan(empty_id ? 1 : 0);
  std::optional<IdSearch> search = search_by_sorting(root, named);
  if (!search) search = search_by_automaton(root, named);
  std::vector<bool> referenced;
  referenced.reserve(ids.size());
  if (empty_id) referenced.push_back(search->any_hash);
  referenced.insert(referenced.end(), search->found.begin(), search->found.end());
  return referenced;
}

}  // namespace

namespace handlers {

bool cleanup_ids(XmlElement& root, const PluginArgs&) {
  std::vector<OwnedId> owned = sorted_ids(root);
  if (owned.empty()) return false;
  // A sheet that tests the id attribute ([id], [id^=a], ...) may select an
  // element by its id, as #a does: then every id stays, and so does every id
  // when the sheets cannot be read.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") != AttributeTest::none) {
    return false;
  }
  const std::vector<std::string_view> ids = distinct_ids(owned);
  const std::vector<bool> referenced = named_ids(root, ids);
  // The ids are views into the tree: each removal reads only the index.
  bool changed = false;
  for (const OwnedId& o : owned) {
    if (referenced[o.index]) continue;
    std::erase_if(o.e->attributes, [](const XmlAttribute& a) { return a.name == "id"; });
    changed = true;
  }
  return changed;
}

bool prefix_ids(XmlElement& root, const PluginArgs& args) {
  const json::JsonValue* given = args.params.find("prefix");
  const std::string prefix = given && given->is_string() ? given->as_string() : std::string("prefix");
  // A sheet that tests the value of the id attribute ([id=a], [id^=a], ...)
  // would select other elements once the ids change, and so may a sheet that
  // cannot be read: then every id stays as it is.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") == AttributeTest::value) {
    return false;
  }

  std::vector<std::string> old_ids;
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (a.name != "id") continue;
      old_ids.push_back(a.value);
      a.value.insert(0, prefix);
      break;
    }
  });
  if (old_ids.empty()) return false;

  // Only references follow, each naming an old id whole: url(#X) (and the
  // bare url(X)) in any attribute, an href of #X, and in style sheets url(#X)
  // and #X in selectors. A colour such as #2a78c1 is no reference.
  const std::unordered_set<std::string_view> known(old_ids.begin(), old_ids.end());
  auto is_known = [&](std::string_view text, std::size_t begin, std::size_t end) {
    return end > begin && known.count(text.substr(begin, end - begin)) > 0;
  };
  std::vector<std::size_t> places;
  auto add_urls = [&](std::string_view v) {
    for_each_url_reference(v, [&](std::size_t begin, std::size_t end) {
      if (is_known(v, begin, end)) places.push_back(begin);
    });
  };
  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      const std::string_view v = a.value;
      places.clear();
      if (a.name == "href" && v.starts_with('#') && is_known(v, 1, v.size())) places.push_back(1);
      add_urls(v);
      for_each_bare_url(v, [&](std::size_t begin, std::size_t end) {
        if (is_known(v, begin, end)) places.push_back(begin);
      });
      insert_at(a.value, places, prefix);
    }
    if (!e.is(ElementKind::kStyle)) return;
    for (XmlNode& n : e.children) {
      std::string* text = nullptr;
      if (auto* t = std::get_if<XmlText>(&n.value)) text = &t->text;
      if (auto* cd = std::get_if<XmlCData>(&n.value)) text = &cd->text;
      if (!text) continue;
      places.clear();
      add_urls(*text);
      for_each_selector_id(*text, [&](std::size_t begin, std::size_t end) {
        if (is_known(*text, begin, end)) places.push_back(begin);
      });
      insert_at(*text, places, prefix);
    }
  });
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
