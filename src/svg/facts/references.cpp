// What refers to what: the ids a document's references name and where they
// stand.
#include "svg/facts/references.h"

#include <algorithm>
#include <cstdint>

#include "base/limits.h"

namespace lirk::svg {

// Answers whether ids are named through escapes, and builds IdReferences. One pre-order walk
// copies each reference's id into a shared string with its element's place, then sorts by id and
// folds equal ids into pooled entries holding a count and the first and last place. find
// binary-searches those entries; named and places answer for every id once a style text could not
// be read within the budget.
bool selector_escapes_id(std::string_view css) {
  // A text without a backslash holds no escape, so the scan is skipped.
  if (css.find('\\') == std::string_view::npos) return false;
  bool escaped = false;
  // for_each_selector_id ends a name at a backslash, so css[end] == '\\' means the id goes on with
  // an escape.
  for_each_selector_id(
      css, [&](std::size_t, std::size_t end) { escaped = escaped || (end < css.size() && css[end] == '\\'); });
  return escaped;
}

bool url_escapes_id(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return false;
  bool escaped = false;
  for_each_url_target(text, [&](std::size_t begin, std::size_t end) {
    const std::string_view target = text.substr(begin, end - begin);
    // Only a target that holds a backslash and reads as "#..." once unescaped counts, e.g.
    // url(\#g).
    escaped = escaped || (target.find('\\') != std::string_view::npos && css_unescaped(target).starts_with('#'));
  });
  return escaped;
}

bool url_escapes_id_in(const XmlElement& root, std::string_view sheets) {
  bool escaped = url_escapes_id(sheets);
  walk(root, [&](const XmlElement& e) {
    for (const XmlAttribute& a : e.attributes) escaped = escaped || url_escapes_id(a.value);
  });
  return escaped;
}

IdReferences::IdReferences(const XmlElement& root, std::uint8_t sources) {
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
  // The reading budget for style texts, needed only when sheets are read.
  std::size_t budget = sources & kFromSheetUrl ? tree_read_cost(root) + limits::kStyleRereadCost : 0;
  std::size_t place = 0;
  walk(root, [&](const XmlElement& e) {
    const std::size_t here = place++;
    for (const XmlAttribute& a : e.attributes) {
      const std::string_view v = a.value;
      if ((sources & kFromHref) && a.name == "href" && v.starts_with('#')) add(v.substr(1), here);
      if (sources & kFromAttributeUrl) for_each_url_id(v, [&](std::string_view id) { add(id, here); });
    }
    // Once every_id_ is set, the answers already cover every id, so later sheets are not read.
    if (!(sources & kFromSheetUrl) || every_id_ || !e.is(ElementKind::kStyle)) return;
    const std::optional<std::string> sheet = element_text_within(e, budget);
    if (!sheet) {
      every_id_ = true;
      return;
    }
    // A sheet applies to the whole document, so its references are made at the root, place 0.
    for_each_url_id(*sheet, [&](std::string_view id) { add(id, 0); });
  });
  auto id_of = [&](const Found& f) { return std::string_view(found_ids).substr(f.begin, f.size); };
  // Sorting brings equal ids together for the fold below and leaves entries_ in the byte order
  // that find's lower_bound needs.
  std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) { return id_of(a) < id_of(b); });
  for (const Found& f : found) {
    const std::string_view id = id_of(f);
    // Ids "b", "a", "b" at places 3, 1, 5 sort to a(1), b(3), b(5), giving a: count 1 {1, 1} and
    // b: count 2 {3, 5}.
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
  // forget_held_by may have brought the count to zero, so an entry alone does not mean the id is
  // named.
  return e && e->count > 0;
}

std::optional<IdReferences::Places> IdReferences::places(std::string_view id) const {
  if (every_id_) return Places{0, SIZE_MAX};
  const Entry* e = find(id);
  if (!e) return std::nullopt;
  return e->places;
}

}  // namespace lirk::svg
