// A style sheet read into rules of simple selectors, as style sheet
// inlining applies them: the selectors *, #id, .class, tag, tag.class and
// tag#id with their declarations and specificity, the properties that the
// rules staying in the sheet declare, and an index that finds the rules an
// element's tag, id and classes can match.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text_match.h"
#include "svg/css/sheets.h"
#include "svg/xml/xml.h"

namespace lirk::svg {

// One declaration of a rule body, its !important marker taken off.
struct RuleDeclaration {
  std::string name;
  std::string value;
  bool important = false;
};

// A simple selector (one that is inlined), the body it came with (the pieces of one
// selector list share their body) and its specificity: ids count 100,
// classes 10, a tag 1.
struct Rule {
  std::string selector;
  std::size_t body = 0;
  unsigned specificity = 0;
};

// The rules of a sheet in reading order and the bodies they share.
struct RuleSheet {
  std::vector<std::vector<RuleDeclaration>> bodies;
  std::vector<std::size_t> body_cost;  // 1 + the bytes of the declarations
  std::vector<Rule> rules;             // in reading order
  // The properties that rules staying in the sheet declare (complex
  // selectors, at-rule blocks). An inline copy of such a property would
  // outrank those rules.
  SheetProperties left;
};

// Appends the rules of one style element's text to `sheet`, and the
// properties of those that stay to its `left`. Returns whether the text holds
// nothing beyond the rules appended, so that inlining them all replaces it.
bool read_rules(std::string_view text, RuleSheet& sheet);

// The rules that ask for one thing (a tag, an id, a class, ...), in reading
// order, with the work of applying all of them.
struct RuleBucket {
  std::vector<std::size_t> rules;
  std::size_t cost = 0;
};

// Rule positions by what a simple selector asks for, so that an element is
// tested only against the rules that can match it. Each rule is in at most
// one bucket, and an element reaches each bucket at most once.
class RuleIndex {
 public:
  explicit RuleIndex(const RuleSheet& sheet);

  // The buckets whose rules match the element, into `out`.
  void buckets(const XmlElement& e, std::vector<const RuleBucket*>& out) const;

 private:
  using Map = std::unordered_map<std::string, RuleBucket, TextHash, std::equal_to<>>;

  RuleBucket universal_;
  Map by_id_, by_class_, by_tag_, by_tag_class_, by_tag_id_;
  mutable std::vector<std::string_view> classes_;  // the words of the class asked about last
};

}  // namespace lirk::svg
