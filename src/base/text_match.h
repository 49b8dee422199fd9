// Text tools that any layer may use: a hash that looks texts up by view, a
// set of texts searched for all at once, and the ordering key of a text's
// first eight bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace lirk {

// Hashing that looks texts up by view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A set of texts searched for all at once (an automaton over them), so the
// cost of a search does not grow with the number or the length of the texts
// searched for. Texts fed one after another are searched each on its own.
// Each node keeps its children in one sorted run of a shared array; outside
// any partial match the walk jumps with memchr to the next byte that starts
// a text, which all of them share.
class TextMatcher {
 public:
  // The texts searched for are `lead` followed by each of `tails`.
  TextMatcher(std::span<const std::string_view> tails, char lead) : lead_(lead), same_lead_(!tails.empty()) {
    // The trie is built from the tails in byte order: each tail shares with
    // the one before it the nodes of their common prefix, and the children of
    // every node are made in the order of their labels.
    std::vector<std::uint32_t> sorted(tails.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    if (!std::is_sorted(tails.begin(), tails.end())) {
      std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t x, std::uint32_t y) { return tails[x] < tails[y]; });
    }
    struct Edge {
      std::uint32_t parent;
      char label;
      std::uint32_t child;
    };
    std::vector<Edge> edges;
    std::uint32_t nodes = 1;
    ends_.assign(tails.size(), 0);
    if (!tails.empty()) edges.push_back({0, lead, nodes++});
    std::vector<std::uint32_t> path{1};  // path[k]: the node after k bytes of the tail before
    std::string_view before;
    for (const std::uint32_t i : sorted) {
      const std::string_view t = tails[i];
      std::size_t common = 0;
      while (common < t.size() && common < before.size() && t[common] == before[common]) ++common;
      path.resize(common + 1);
      for (std::size_t k = common; k < t.size(); ++k) {
        edges.push_back({path.back(), t[k], nodes});
        path.push_back(nodes++);
      }
      ends_[i] = path[t.size()];
      before = t;
    }
    // The children of each node as one run, kept in the order made.
    nodes_.assign(nodes, Node{});
    for (const Edge& e : edges) ++nodes_[e.parent].count;
    std::uint32_t first = 0;
    for (Node& n : nodes_) {
      n.first = first;
      first += n.count;
      n.count = 0;
    }
    labels_.resize(edges.size());
    targets_.resize(edges.size());
    for (const Edge& e : edges) {
      Node& n = nodes_[e.parent];
      labels_[n.first + n.count] = e.label;
      targets_[n.first + n.count] = e.child;
      ++n.count;
    }
    // Failure links in breadth-first order.
    order_.push_back(0);
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::uint32_t s = order_[k];
      const Node n = nodes_[s];
      for (std::uint32_t j = n.first; j < n.first + n.count; ++j) {
        const std::uint32_t child = targets_[j];
        nodes_[child].fail = s == 0 ? 0 : step(nodes_[s].fail, labels_[j]);
        order_.push_back(child);
      }
    }
    seen_.assign(nodes, 0);
  }

  // Searches `text`, noting the texts that occur in it.
  void feed(std::string_view text) {
    std::uint32_t s = 0;
    std::size_t k = 0;
    while (k < text.size()) {
      if (s == 0 && same_lead_) {
        const void* at = std::memchr(text.data() + k, lead_, text.size() - k);
        if (!at) return;
        k = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
      }
      s = step(s, text[k++]);
      seen_[s] = 1;
    }
  }

  // For each text, whether it occurred in anything fed so far.
  std::vector<bool> occurring() const {
    std::vector<char> seen = seen_;
    for (std::size_t k = order_.size(); k-- > 1;) {
      if (seen[order_[k]]) seen[nodes_[order_[k]].fail] = 1;
    }
    std::vector<bool> out(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) out[i] = seen[ends_[i]] != 0;
    return out;
  }

 private:
  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t first = 0;  // its children: labels_/targets_[first, first + count)
    std::uint32_t count = 0;
  };
  std::uint32_t child(std::uint32_t s, char c) const {
    const Node& n = nodes_[s];
    const char* begin = labels_.data() + n.first;
    const char* end = begin + n.count;
    const char* it = std::lower_bound(
        begin, end, c, [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    if (it == end || *it != c) return 0;
    return targets_[static_cast<std::size_t>(it - labels_.data())];
  }
  std::uint32_t step(std::uint32_t s, char c) const {
    while (true) {
      if (const std::uint32_t next = child(s, c)) return next;
      if (s == 0) return 0;
      s = nodes_[s].fail;
    }
  }

  std::vector<Node> nodes_;
  std::vector<char> labels_;
  std::vector<std::uint32_t> targets_;
  std::vector<std::uint32_t> order_;  // breadth-first
  std::vector<std::uint32_t> ends_;   // the node of each text
  std::vector<char> seen_;
  char lead_ = '\0';
  bool same_lead_ = false;
};

// The first eight bytes of `text` (zeros after a shorter one) read as a
// big-endian number: a < b for two such numbers means the texts are in that
// byte order; equal numbers leave it to the texts.
constexpr std::uint64_t leading_bytes_key(std::string_view text) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t k = 0; k < n; ++k) key |= std::uint64_t{static_cast<unsigned char>(text[k])} << (56 - 8 * k);
  return key;
}

// The same key of a text that stands in a buffer ending at `end`: where the
// buffer holds eight bytes from the text's start they are read in one load
// and masked to the text's length, which keys most names of a style text
// without a loop.
inline std::uint64_t leading_bytes_key(std::string_view text, const char* end) {
  if (end - text.data() < 8) return leading_bytes_key(text);
  std::uint64_t key = 0;
  std::memcpy(&key, text.data(), 8);
  if constexpr (std::endian::native == std::endian::little) key = std::byteswap(key);
  if (text.size() < 8) key &= text.empty() ? 0 : ~std::uint64_t{0} << (64 - 8 * text.size());
  return key;
}

}  // namespace lirk
