// What the tables of names with traits share (the SVG element table and the
// attribute table): rows of a name and a word of trait bits, the first row
// standing for no name, kept in ascending byte order of name; the check that
// a trait's rows are the members written out beside them; and the lookup of
// a name by an open table of slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lirk::name_table {

// Whether each row's `id` (an enumeration whose values are the places of
// the rows) is its place, and the rows after the first are in ascending byte
// order of name, each name once.
template <class Row, std::size_t N, class Id>
constexpr bool rows_in_order(const Row (&rows)[N], Id Row::* id) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].*id) != i) return false;
    if (i > 1 && !(rows[i - 1].name < rows[i].name)) return false;
  }
  return true;
}

// Whether the rows that have `trait` are exactly those whose place is one of
// `members` (an enumeration whose values are the places of the rows), each
// named once.
template <class Row, std::size_t N, class Members>
constexpr bool rows_with_are(const Row (&rows)[N], std::uint32_t trait, const Members& members) {
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t named = 0;
    for (const auto k : members) named += static_cast<std::size_t>(k) == i ? 1 : 0;
    if (named != ((rows[i].traits & trait) ? 1u : 0u)) return false;
  }
  return true;
}

// The lookup of a name among the rows: `Hash` of a name picks a slot of an
// open table, searched onwards to the first empty slot, each slot compared
// whole. The longest search for a name of the rows is worked out where the
// table is compiled, so a name outside them is known after as many slots at
// most; a name added to the rows may lengthen it.
template <class Row, std::size_t N, std::size_t Slots, std::size_t (*Hash)(std::string_view)>
class NameSlots {
  // A search ends at an empty slot, so one is always left (the first row is
  // never stored).
  static_assert(N <= Slots, "the names fill every slot of the lookup: make its count of slots larger");
  static_assert(N <= 256, "a slot holds the place of a row in one byte");

 public:
  constexpr explicit NameSlots(const Row (&rows)[N]) : rows_(rows) {
    for (std::size_t i = 1; i < N; ++i) {
      std::size_t s = Hash(rows[i].name) % Slots;
      while (slots_[s] != 0) s = (s + 1) % Slots;
      slots_[s] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 1; i < N; ++i) {
      std::size_t s = Hash(rows[i].name) % Slots, n = 1;
      while (rows[slots_[s]].name != rows[i].name) s = (s + 1) % Slots, ++n;
      if (n > most_probes_) most_probes_ = n;
    }
  }

  // The place of the row named `name` (compared byte for byte); 0 for any
  // other name.
  constexpr std::size_t find(std::string_view name) const {
    std::size_t s = Hash(name) % Slots;
    for (std::size_t i = 0; i < most_probes_; ++i, s = (s + 1) % Slots) {
      const std::uint8_t k = slots_[s];
      if (k == 0) break;
      if (rows_[k].name == name) return k;
    }
    return 0;
  }

  // The longest search for a name of the rows, in slots.
  constexpr std::size_t most_probes() const { return most_probes_; }

 private:
  const Row* rows_;
  std::array<std::uint8_t, Slots> slots_{};  // 0: empty
  std::size_t most_probes_ = 1;
};

}  // namespace lirk::name_table
