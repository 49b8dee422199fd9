// The id plugins: cleanupIds removes the ids nothing names, found by its own
// search for a "#" before each id in every text of the document, and
// prefixIds puts a prefix before every id and every reference to one (the
// references are svg/facts/references.h's).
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
#include "svg/facts/references.h"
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

// An element's id, with the element.
struct OwnedId {
  std::string_view id;
  XmlElement* e;
  std::uint64_t key = 0;  // the first eight bytes of id, as a number of their order
  std::size_t index = 0;  // into the distinct ids
};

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

// Calls `feed` with every value and text of the tree that may name an id:
// attribute values, texts, comments and processing instructions, and the
// sheets of `joined_sheets`. Each is searched on its own: no match runs from
// one into the next.
template <class F>
void for_each_searched_text(const XmlElement& root, std::span<const std::string> joined_sheets, F&& feed) {
  walk(root, [&](const XmlElement& e) {
    for (const XmlAttribute& a : e.attributes) feed(a.value);
    for (const XmlNode& n : e.children) {
      if (const auto* t = std::get_if<XmlText>(&n.value)) feed(t->text);
      if (const auto* cd = std::get_if<XmlCData>(&n.value)) feed(cd->text);
      if (const auto* c = std::get_if<XmlComment>(&n.value)) feed(c->text);
      // The instruction's own data: the search keeps views of what it is
      // fed, so never a temporary copy.
      const auto* pi = std::get_if<XmlProcessingInstruction>(&n.value);
      if (pi && pi->data) feed(*pi->data);
    }
  });
  for (const std::string& sheet : joined_sheets) feed(sheet);
}

// The style sheets that stand in more than one piece (texts and CDATA
// sections apart, or around comments and elements), joined as the cascade
// reads them; a sheet of one text is searched as that text already. None
// when they cannot be read within the budget.
std::optional<std::vector<std::string>> pieced_sheets(const XmlElement& root) {
  std::vector<std::string> out;
  std::optional<std::size_t> budget;  // worked out when the first such sheet is met
  bool read = true;
  walk(root, [&](const XmlElement& e) {
    if (!read || !e.is(ElementKind::kStyle) || e.children.size() < 2) return;
    if (!budget) budget = tree_read_cost(root) + limits::kStyleRereadCost;
    if (std::optional<std::string> text = element_text_within(e, *budget)) {
      out.push_back(std::move(*text));
    } else {
      read = false;
    }
  });
  if (!read) return std::nullopt;
  return out;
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
// the size of the texts, checked as the entries are made, it gives up (none).
// Measured with callgrind inside optimize_svg, one pass of the default preset
// over half of Tango and over Adwaita with a quarter of Breeze: 1.4% and 1.8%
// fewer instructions than the automaton alone.
std::optional<IdSearch> search_by_sorting(const XmlElement& root, std::span<const std::string> sheets,
                                          std::span<const std::string_view> named) {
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
  for_each_searched_text(root, sheets, [&](std::string_view text) { fed += text.size(); });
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
  for_each_searched_text(root, sheets, [&](std::string_view text) {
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
IdSearch search_by_automaton(const XmlElement& root, std::span<const std::string> sheets,
                             std::span<const std::string_view> named) {
  TextMatcher matcher(named, '#');
  bool any_hash = false;
  for_each_searched_text(root, sheets, [&](std::string_view text) {
    any_hash = any_hash || text.find('#') != std::string_view::npos;
    matcher.feed(text);
  });
  return {matcher.occurring(), any_hash};
}

// cleanupIds' broad question: which of the distinct `ids` (sorted, in byte
// order) a "#" directly followed by the id names in some text of the tree:
// an attribute value, a text, a CDATA section, a comment, a processing
// instruction, or a style sheet read whole (its pieces joined), each read as
// it is meant, not as written (an id holding "&" is written "&amp;" and still
// named by "#" and itself), and each searched on its own. The texts
// url("#X") and url('#X') hold "#X" themselves. An empty id is named by any
// "#". Every id counts as named when a style sheet cannot be read within the
// reading budget.
std::vector<bool> ids_named_anywhere(const XmlElement& root, std::span<const std::string_view> ids) {
  if (ids.empty()) return {};
  const std::optional<std::vector<std::string>> sheets = pieced_sheets(root);
  if (!sheets) return std::vector<bool>(ids.size(), true);
  const bool empty_id = ids.front().empty();
  const std::span<const std::string_view> named = ids.subspan(empty_id ? 1 : 0);
  std::optional<IdSearch> search = search_by_sorting(root, *sheets, named);
  if (!search) search = search_by_automaton(root, *sheets, named);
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
  // element by its id, as #a does, and a selector or a url() that names an
  // id with an escape (#\61 or url(#\61) for a) names it in a way the search
  // does not see: then every id stays, and so does every id when the sheets
  // cannot be read.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") != AttributeTest::none || selector_escapes_id(*sheets) ||
      url_escapes_id_in(root, *sheets)) {
    return false;
  }
  const std::vector<std::string_view> ids = distinct_ids(owned);
  const std::vector<bool> referenced = ids_named_anywhere(root, ids);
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
  // would select other elements once the ids change, and so would one that
  // names an id with an escape (#\61 for a), which is not rewritten, or a
  // sheet that cannot be read: then every id stays as it is. So does every
  // id when a url() names one with an escape (url(#\61)), which is not
  // rewritten either.
  if (const std::optional<std::string> sheets = style_sheets_text(root);
      !sheets || sheet_attribute_test(*sheets, "id") == AttributeTest::value || selector_escapes_id(*sheets) ||
      url_escapes_id_in(root, *sheets)) {
    return false;
  }

  std::vector<std::string> old_ids;
  walk_mut(root, [&](XmlElement& e) {
    if (const std::optional<std::string_view> id = attr_value(e, "id")) old_ids.emplace_back(*id);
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
  // The places in the style sheets, found before anything changes. Each
  // style element's sheet is read whole, its text and CDATA pieces joined as
  // cleanupIds and the cascade read it, and the prefix goes into the piece
  // that holds the place where a reference's id begins: a selector #a
  // written across a text and a CDATA section is rewritten there. A style
  // element inside another is read as a part of the outer one.
  struct PieceEdit {
    std::string* text;
    std::vector<std::size_t> places;
  };
  std::vector<PieceEdit> edits;
  {
    std::size_t budget = tree_read_cost(root) + limits::kStyleRereadCost;
    std::unordered_set<const XmlElement*> inner;
    std::vector<std::string*> pieces;
    std::vector<std::size_t> starts;  // of each piece in the joined text
    std::string joined;
    bool read = true;
    walk_mut(root, [&](XmlElement& e) {
      if (!read || !e.is(ElementKind::kStyle) || inner.contains(&e)) return;
      pieces.clear();
      starts.clear();
      joined.clear();
      read = for_each_text_piece_within(e, budget, [&](std::string& text) {
        starts.push_back(joined.size());
        pieces.push_back(&text);
        joined += text;
      });
      if (!read) return;
      walk_mut(e, [&](XmlElement& x) {
        if (&x != &e && x.is(ElementKind::kStyle)) inner.insert(&x);
      });
      places.clear();
      add_urls(joined);
      for_each_selector_id(joined, [&](std::size_t begin, std::size_t end) {
        if (is_known(joined, begin, end)) places.push_back(begin);
      });
      std::sort(places.begin(), places.end());
      std::size_t k = 0;  // the piece that holds the place
      for (const std::size_t at : places) {
        while (k + 1 < starts.size() && starts[k + 1] <= at) ++k;
        if (edits.empty() || edits.back().text != pieces[k]) edits.push_back({pieces[k], {}});
        edits.back().places.push_back(at - starts[k]);
      }
    });
    if (!read) return false;
  }

  walk_mut(root, [&](XmlElement& e) {
    for (XmlAttribute& a : e.attributes) {
      if (a.name != "id") continue;
      a.value.insert(0, prefix);
      break;
    }
  });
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
  });
  for (PieceEdit& edit : edits) insert_at(*edit.text, edit.places, prefix);
  return true;
}

}  // namespace handlers
}  // namespace lirk::svg
