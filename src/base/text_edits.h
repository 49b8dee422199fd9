// Offsets in a text made from another by edits, mapped back to offsets in the
// text before them, so that a position in a message counts in the text the
// caller gave.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lirk {

// The edits that made a text from another, each cutting spans out of the text
// the one before made, or putting other text in their place. An edit holds
// one entry per place where its text goes on from elsewhere in the text it
// worked on: a run of cuts with nothing kept between them is one entry.
class TextEdits {
 public:
  // Begins the next edit, made on the text the edits so far have made.
  void begin_edit() { starts_.push_back(entries_.size()); }

  // In the text the current edit makes, what stands from `at` on stood from
  // `from` on in the text it works on. Places come in ascending order, but a
  // place may also go back, to the start of a span that takes in some of the
  // text kept before it: the entries at or after it give way.
  void goes_on(std::size_t at, std::size_t from) {
    const std::size_t first = starts_.empty() ? 0 : starts_.back();
    while (entries_.size() > first && entries_.back().at >= at) entries_.pop_back();
    entries_.push_back({at, from});
  }

  bool empty() const { return entries_.empty(); }

  // The offset in the first text of offset `at` in the last one. An offset
  // inside put-in text counts on from the start of what it replaced.
  std::size_t original(std::size_t at) const {
    std::size_t end = entries_.size();
    for (std::size_t k = starts_.size(); k-- > 0;) {
      const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(starts_[k]);
      const auto stop = entries_.begin() + static_cast<std::ptrdiff_t>(end);
      // The last entry of this edit at or before `at`.
      const auto next = std::upper_bound(begin, stop, at, [](std::size_t a, const Entry& e) { return a < e.at; });
      if (next != begin) at = std::prev(next)->from + (at - std::prev(next)->at);
      end = starts_[k];
    }
    return at;
  }

 private:
  struct Entry {
    std::size_t at, from;
  };
  std::vector<Entry> entries_;
  std::vector<std::size_t> starts_;  // where each edit's entries begin
};

}  // namespace lirk
