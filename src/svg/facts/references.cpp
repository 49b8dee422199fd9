// What refers to what: the ids a document's references name and where they
// stand, and cleanupIds' search for ids named anywhere.
#include "svg/facts/references.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/limits.h"
#include "base/text_match.h"

namespace lirk::svg {

bool selector_escapes_id(std::string_view css) {
  if (css.find('\\') == std::string_view::npos) return false;
  bool escaped = false;
  for_each_selector_id(
      css, [&](std::size_t, std::size_t end) { escaped = escaped || (end < css.size() && css[end] == '\\'); });
  return escaped;
}

std::string css_unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t slash = text.find('\\', i);
    out.append(text.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    if (slash == std::string_view::npos) break;
    const std::size_t size = css_escape_size(text, slash);
    i = slash + size;
    if (size == 1 || text[slash + 1] == '\n' || text[slash + 1] == '\r' || text[slash + 1] == '\f') continue;
    if (!is_hex_digit(text[slash + 1])) {
      out += text[slash + 1];
      continue;
    }
    char32_t c = 0;
    for (std::size_t k = slash + 1; k < i && is_hex_digit(text[k]); ++k) {
      c = c * 16 + static_cast<char32_t>(hex_digit_value(text[k]));
    }
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    append_utf8(out, c);
  }
  return out;
}

bool url_escapes_id(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return false;
  bool escaped = false;
  for_each_url_target(text, [&](std::size_t begin, std::size_t end) {
    const std::string_view target = text.substr(begin, end - begin);
    escaped = escaped || (target.find('\\') != std::string_view::npos && css_unescaped(target).starts_with('#'));
  });
  return escaped;
}

bool url_escapes_id_in(XmlElement& root, std::string_view sheets) {
  bool escaped = url_escapes_id(sheets);
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlAttribute& a : e.attributes) escaped = escaped || url_escapes_id(a.value);
  });
  return escaped;
}

IdReferences::IdReferences(XmlElement& root, std::uint8_t sources) {
  // Each reference as found: its id in `found_ids`, and its place.
  struct Found {
    std::size_t begin, size, place;
  };
  std::string found_ids;
  std::vector<Found> found;
  auto add = [&](std::string_view id, std::size_t place) {
    found.push_back({found_ids.size(), id.size(), place});
    found_ids += id;
  };
  std::size_t budget = sources & kFromSheetUrl ? tree_read_cost(root) + limits::kStyleRereadCost : 0;
  std::size_t place = 0;
  walk_mut(root, [&](XmlElement& e) {
    const std::size_t here = place++;
    for (const XmlAttribute& a : e.attributes) {
      const std::string_view v = a.value;
      if ((sources & kFromHref) && a.name == "href" && v.starts_with('#')) add(v.substr(1), here);
      if (sources & kFromAttributeUrl) for_each_url_id(v, [&](std::string_view id) { add(id, here); });
    }
    if (!(sources & kFromSheetUrl) || every_id_ || !e.is(ElementKind::kStyle)) return;
    const std::optional<std::string> sheet = element_text_within(e, budget);
    if (!sheet) {
      every_id_ = true;
      return;
    }
    for_each_url_id(*sheet, [&](std::string_view id) { add(id, 0); });
  });
  auto id_of = [&](const Found& f) { return std::string_view(found_ids).substr(f.begin, f.size); };
  std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) { return id_of(a) < id_of(b); });
  for (const Found& f : found) {
    const std::string_view id = id_of(f);
    if (entries_.empty() || text(entries_.back()) != id) {
      entries_.push_back({pool_.size(), id.size(), 0, {f.place, f.place}});
      pool_ += id;
    }
    Entry& e = entries_.back();
    ++e.count;
    e.places.first = std::min(e.places.first, f.place);
    e.places.last = std::max(e.places.last, f.place);
  }
}

const IdReferences::Entry* IdReferences::find(std::string_view id) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [&](const Entry& e, std::string_view x) { return text(e) < x; });
  return it != entries_.end() && text(*it) == id ? &*it : nullptr;
}

IdReferences::Entry* IdReferences::find(std::string_view id) {
  return const_cast<Entry*>(static_cast<const IdReferences*>(this)->find(id));
}

bool IdReferences::named(std::string_view id) const {
  if (every_id_) return true;
  const Entry* e = find(id);
  return e && e->count > 0;
}

std::optional<IdReferences::Places> IdReferences::places(std::string_view id) const {
  if (every_id_) return Places{0, SIZE_MAX};
  const Entry* e = find(id);
  if (!e) return std::nullopt;
  return e->places;
}

namespace {

// Calls `feed` with every value and text of the tree that may name an id:
// attribute values, texts, comments and processing instructions, and the
// sheets of `joined_sheets`. Each is searched on its own: no match runs from
// one into the next.
template <class F>
void for_each_searched_text(XmlElement& root, std::span<const std::string> joined_sheets, F&& feed) {
  walk_mut(root, [&](XmlElement& e) {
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
std::optional<std::vector<std::string>> pieced_sheets(XmlElement& root) {
  std::vector<std::string> out;
  std::optional<std::size_t> budget;  // worked out when the first such sheet is met
  bool read = true;
  walk_mut(root, [&](XmlElement& e) {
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
std::optional<IdSearch> search_by_sorting(XmlElement& root, std::span<const std::string> sheets,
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
IdSearch search_by_automaton(XmlElement& root, std::span<const std::string> sheets,
                             std::span<const std::string_view> named) {
  TextMatcher matcher(named, '#');
  bool any_hash = false;
  for_each_searched_text(root, sheets, [&](std::string_view text) {
    any_hash = any_hash || text.find('#') != std::string_view::npos;
    matcher.feed(text);
  });
  return {matcher.occurring(), any_hash};
}

}  // namespace

std::vector<bool> ids_named_anywhere(XmlElement& root, std::span<const std::string_view> ids) {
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

}  // namespace lirk::svg
