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

#include "base/text_match.h"
#include "base/unicode.h"
#include "base/limits.h"
#include "svg/css/canonical.h"
#include "svg/css/cascade.h"
#include "svg/css/declarations.h"
#include "svg/css/sheets.h"
#include "svg/xml/element.h"
#include "svg/optimizer/plugins.h"

namespace lirk::svg {

namespace {

// Up to this many ids, cleanupIds looks for each on its own after every "#"
// that may name one, for up to this many such "#".
constexpr std::size_t kFewIds = 8;
constexpr std::size_t kFewIdCandidates = std::size_t{1} << 16;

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

}  // namespace

namespace handlers {

bool cleanup_ids(XmlElement& root, const PluginArgs&) {
  // Each element's id with the element, then in byte order, so that equal
  // ids sit together and become one.
  struct Owned {
    std::string_view id;
    XmlElement* e;
    std::uint64_t key = 0;  // the first eight bytes of id, as a number of their order
    std::size_t index = 0;  // into ids
    bool doomed = false;
  };
  std::vector<Owned> owned;
  walk_mut(root, [&](XmlElement& e) {
    if (const auto id = attr_value(e, "id")) owned.push_back({*id, &e, leading_bytes_key(*id)});
  });
  if (owned.empty()) return false;
  // A sheet that tests the id attribute ([id], [id^=a], ...) may select an
  // element by its id, as #a does: then every id stays, and so does every id
  // when the sheets cannot be read.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") != AttributeTest::none) {
    return false;
  }
  // Most ids part within their first eight bytes: one comparison of numbers.
  std::stable_sort(owned.begin(), owned.end(), [](const Owned& a, const Owned& b) {
    return a.key != b.key ? a.key < b.key : a.id < b.id;
  });
  std::vector<std::string_view> ids;
  ids.reserve(owned.size());
  for (Owned& o : owned) {
    if (ids.empty() || ids.back() != o.id) ids.push_back(o.id);
    o.index = ids.size() - 1;
  }

  // An id stays when "#" directly followed by it occurs anywhere in the
  // document: in an attribute value, a text, a comment or a processing
  // instruction, each read as it is meant, not as written (an id holding "&"
  // is written "&amp;" and still named by "#" and itself). The texts
  // url("#X") and url('#X') hold "#X" themselves, so that one search covers
  // them. Each value is searched on its own: no match runs from one into the
  // next.
  auto feed_tree = [&](auto&& feed) {
    walk_mut(root, [&](XmlElement& e) {
      for (const XmlAttribute& a : e.attributes) feed(a.value);
      for (const XmlNode& n : e.children) {
        if (const auto* t = std::get_if<XmlText>(&n.value)) feed(t->text);
        if (const auto* cd = std::get_if<XmlCData>(&n.value)) feed(cd->text);
        if (const auto* c = std::get_if<XmlComment>(&n.value)) feed(c->text);
        if (const auto* pi = std::get_if<XmlProcessingInstruction>(&n.value)) feed(pi->data.value_or(""));
      }
    });
  };
  // Only a "#" followed by a byte that begins some id can name one: the ids
  // that begin with byte c are named[begins[c], begins[c + 1]) (they are
  // sorted). An empty id is named by any "#".
  const bool empty_id = ids.front().empty();
  const std::span<const std::string_view> named = std::span<const std::string_view>(ids).subspan(empty_id ? 1 : 0);
  std::array<std::uint32_t, 257> begins{};
  for (const std::string_view id : named) ++begins[static_cast<unsigned char>(id[0]) + 1];
  for (std::size_t c = 1; c < begins.size(); ++c) begins[c] += begins[c - 1];
  bool any_hash = false;
  // Calls `found(after, first, last)` for each "#" of `text` followed by a
  // byte that begins the ids named[first, last), `after` being the text
  // after the "#"; stops when `found` returns false.
  auto for_each_candidate = [&](std::string_view text, auto&& found) {
    std::size_t at = text.find('#');
    while (at != std::string_view::npos) {
      any_hash = true;
      if (at + 1 == text.size()) return;
      const auto c = static_cast<unsigned char>(text[at + 1]);
      if (begins[c] != begins[c + 1] && !found(text.substr(at + 1), begins[c], begins[c + 1])) return;
      // The next "#" is often the very next byte (a run of them).
      at = c == '#' ? at + 1 : text.find('#', at + 2);
    }
  };
  std::vector<bool> found_named(named.size(), false);
  // Either search below may give up past a bound on its work; the automaton,
  // whose cost is one step per byte fed, then decides.
  bool decided = false;
  if (named.size() <= kFewIds) {
    // A few ids are held against the text after each "#" that may name one,
    // which costs less than building the automaton.
    std::size_t left = named.size();
    std::size_t candidates = 0;
    decided = true;
    feed_tree([&](std::string_view text) {
      if (!decided || (left == 0 && (any_hash || !empty_id))) return;
      for_each_candidate(text, [&](std::string_view after, std::uint32_t first, std::uint32_t last) {
        if (++candidates > kFewIdCandidates) {
          decided = false;
          return false;
        }
        for (std::uint32_t i = first; i < last; ++i) {
          if (!found_named[i] && after.starts_with(named[i])) {
            found_named[i] = true;
            --left;
          }
        }
        return left > 0;
      });
    });
  } else {
    // The text after each "#" that may name an id, cut to the length of the
    // longest id: an id occurs after a "#" exactly when it begins one of
    // them. Once those are sorted, the ones an id begins stand together from
    // the place where the id itself would go, so one merge of the two sorted
    // lists marks every id. That costs less than building the automaton, but
    // takes room for every such "#" and a sort whose comparisons grow with
    // the length of the ids: past bounds set by the size of the text, checked
    // as the entries are made, the automaton takes over.
    std::size_t longest = 0;
    for (const std::string_view id : named) longest = std::max(longest, id.size());
    struct After {
      std::uint64_t key;  // leading_bytes_key(text)
      std::string_view text;
    };
    std::size_t fed = 0;
    feed_tree([&](std::string_view text) { fed += text.size(); });
    const std::size_t most_entries = (fed / 4 + 65536) / sizeof(After);
    const std::size_t most_kept = 4 * fed + 65536;
    std::vector<After> after;
    std::size_t kept = 0;
    decided = true;
    feed_tree([&](std::string_view text) {
      if (!decided) return;
      for_each_candidate(text, [&](std::string_view rest, std::uint32_t, std::uint32_t) {
        rest = rest.substr(0, longest);
        kept += rest.size();
        if (after.size() == most_entries || kept > most_kept) {
          decided = false;
          return false;
        }
        if (after.size() == after.capacity()) {
          after.reserve(std::min(most_entries, std::max<std::size_t>(64, 2 * after.size())));
        }
        after.push_back({leading_bytes_key(rest), rest});
        return true;
      });
    });
    if (decided) {
      std::sort(after.begin(), after.end(), [](const After& a, const After& b) {
        return a.key != b.key ? a.key < b.key : a.text < b.text;
      });
      std::size_t j = 0;
      for (std::size_t i = 0; i < named.size(); ++i) {
        while (j < after.size() && after[j].text < named[i]) ++j;
        found_named[i] = j < after.size() && after[j].text.starts_with(named[i]);
      }
    }
  }
  if (!decided) {
    TextMatcher matcher(named, '#');
    any_hash = false;
    feed_tree([&](std::string_view text) {
      any_hash = any_hash || text.find('#') != std::string_view::npos;
      matcher.feed(text);
    });
    found_named = matcher.occurring();
  }
  std::vector<bool> referenced;
  referenced.reserve(ids.size());
  if (empty_id) referenced.push_back(any_hash);
  referenced.insert(referenced.end(), found_named.begin(), found_named.end());
  // The ids are views into the tree: decide every element first, then remove.
  bool changed = false;
  for (Owned& o : owned) {
    o.doomed = !referenced[o.index];
    changed |= o.doomed;
  }
  for (const Owned& o : owned) {
    if (o.doomed) {
      std::erase_if(o.e->attributes, [](const XmlAttribute& a) { return a.name == "id"; });
    }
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
    if (!has_plain_local_name(e.name, "style")) return;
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
