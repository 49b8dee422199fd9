// Chain tracing: the chains of pixels along a skeleton, the longest path of
// each component or every branch between its nodes, longest first.
#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <unordered_set>

#include "centerline/centerline.h"

namespace lirk::centerline {

namespace {

std::uint64_t edge_key(const PixelSet& s, Pixel a, Pixel b) {
  std::uint64_t x = s.index(a), y = s.index(b);
  if (x > y) std::swap(x, y);
  return (x << 32) | y;  // grid indices fit in 32 bits (limits::kMaxRasterPixels)
}

}  // namespace

double chain_length(const Chain& chain) {
  double total = 0;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    total += std::hypot(static_cast<double>(chain[i].col) - static_cast<double>(chain[i - 1].col),
                        static_cast<double>(chain[i].row) - static_cast<double>(chain[i - 1].row));
  }
  return total;
}

Pixel cluster_representative(const std::vector<Pixel>& cluster) {
  double mr = 0, mc = 0;
  for (Pixel p : cluster) {
    mr += static_cast<double>(p.row);
    mc += static_cast<double>(p.col);
  }
  mr /= static_cast<double>(cluster.size());
  mc /= static_cast<double>(cluster.size());
  Pixel best = cluster.front();
  double best_d = std::numeric_limits<double>::infinity();
  for (Pixel p : cluster) {
    const double d = std::hypot(static_cast<double>(p.row) - mr, static_cast<double>(p.col) - mc);
    if (d < best_d || (d == best_d && p < best)) {
      best_d = d;
      best = p;
    }
  }
  return best;
}

namespace {

// Breadth-first search state shared by the components of one trace: the
// predecessor of each reached pixel, valid where `stamp` holds the current
// search's number.
struct Search {
  explicit Search(std::size_t n) : pred(zeroed_vector<std::uint32_t>(n)), stamp(zeroed_vector<std::uint32_t>(n)) {}
  std::vector<std::uint32_t> pred;
  std::vector<std::uint32_t> stamp;
  std::uint32_t current = 0;
};

// The last pixel taken from the queue of a search from `start`.
Pixel farthest_bfs(const PixelSet& set, Pixel start, Search& s) {
  ++s.current;
  std::deque<Pixel> queue{start};
  const std::uint64_t si = set.index(start);
  s.stamp[si] = s.current;
  s.pred[si] = static_cast<std::uint32_t>(si);
  Pixel last = start;
  while (!queue.empty()) {
    last = queue.front();
    queue.pop_front();
    for (Pixel n : skeleton_neighbors(set, last)) {
      const std::uint64_t k = set.index(n);
      if (s.stamp[k] == s.current) continue;
      s.stamp[k] = s.current;
      s.pred[k] = static_cast<std::uint32_t>(set.index(last));
      queue.push_back(n);
    }
  }
  return last;
}

Chain farthest_path(const PixelSet& set, const std::vector<Pixel>& comp, Search& s) {
  const auto ends = skeleton_component_endpoints(comp, set);
  const Pixel start = ends.empty() ? comp.front() : ends.front();
  const Pixel a = farthest_bfs(set, start, s);
  const Pixel b = farthest_bfs(set, a, s);
  Chain chain;
  std::uint64_t i = set.index(b);
  const std::uint64_t ai = set.index(a);
  for (;;) {
    chain.push_back(set.pixel(i));
    if (i == ai) break;
    i = s.pred[i];
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::size_t degree(const PixelSet& set, Pixel p) { return skeleton_neighbors(set, p).size(); }

// A component whose every pixel has two neighbours: a closed loop, walked
// once around from its smallest pixel.
Chain walk_loop(const PixelSet& set, const std::vector<Pixel>& comp) {
  const Pixel start = comp.front();
  const auto first = sorted_neighbors(set, start);
  if (first.empty()) return {start};
  Chain chain{start};
  std::unordered_set<std::uint64_t> visited{set.index(start)};
  Pixel prev = start, cur = first.front();
  std::size_t steps = 0;
  const std::size_t limit = comp.size() + 2;
  for (;;) {
    chain.push_back(cur);
    if (cur == start) break;
    visited.insert(set.index(cur));
    std::vector<Pixel> cand;
    for (Pixel n : sorted_neighbors(set, cur)) {
      if (n != prev) cand.push_back(n);
    }
    ++steps;
    if (cand.empty()) break;
    std::optional<Pixel> next;
    for (Pixel n : cand) {
      if (!visited.count(set.index(n))) {
        next = n;
        break;
      }
    }
    if (!next) {
      const bool all = visited.size() == comp.size();
      next = all && std::find(cand.begin(), cand.end(), start) != cand.end() ? start : cand.front();
    }
    prev = cur;
    cur = *next;
    if (steps >= limit) break;
  }
  if (chain.back() != start && visited.size() == comp.size()) chain.push_back(start);
  return chain;
}

// The 8-connected clusters of the nodes (pixels without exactly two
// neighbours), each sorted; cluster_of gets each node's cluster.
std::vector<std::vector<Pixel>> node_clusters(const PixelSet& set, const std::vector<Pixel>& nodes,
                                              std::vector<std::int32_t>& cluster_of) {
  std::vector<std::vector<Pixel>> clusters;
  for (Pixel p : nodes) {
    if (cluster_of[set.index(p)] >= 0) continue;
    const auto id = static_cast<std::int32_t>(clusters.size());
    std::vector<Pixel> cluster{p};
    cluster_of[set.index(p)] = id;
    for (std::size_t q = 0; q < cluster.size(); ++q) {
      for (Pixel n : skeleton_neighbors(set, cluster[q])) {
        std::int32_t& c = cluster_of[set.index(n)];
        if (c >= 0 || degree(set, n) == 2) continue;
        c = id;
        cluster.push_back(n);
      }
    }
    std::sort(cluster.begin(), cluster.end());
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

// The branch that leaves node p of a cluster (whose representative is
// `rep`) towards n: along the pixels of two neighbours up to the next
// node, whose cluster's representative ends it. Every step it takes is
// marked in `visited`.
Chain follow_branch(const PixelSet& set, Pixel rep, Pixel p, Pixel n, const std::vector<std::int32_t>& cluster_of,
                    const std::vector<Pixel>& reps, std::unordered_set<std::uint64_t>& visited, std::size_t limit) {
  auto is_node = [&](Pixel q) { return cluster_of[set.index(q)] >= 0; };
  Chain chain{rep, p, n};
  Pixel cur = n, prev = p;
  for (std::size_t steps = 0; !is_node(cur) && steps < limit; ++steps) {
    std::optional<Pixel> next;
    for (Pixel m : sorted_neighbors(set, cur)) {
      if (m != prev) {
        next = m;
        break;
      }
    }
    if (!next) break;
    visited.insert(edge_key(set, cur, *next));
    chain.push_back(*next);
    prev = cur;
    cur = *next;
  }
  if (is_node(cur)) {
    const Pixel end = reps[static_cast<std::size_t>(cluster_of[set.index(cur)])];
    if (chain.back() != end) chain.push_back(end);
  }
  return chain;
}

// Every branch of a component, from each node cluster along each way out
// not taken yet; a component without nodes is a loop. cluster_of is -1
// everywhere before and after.
void trace_branches(const PixelSet& set, const std::vector<Pixel>& comp, std::vector<std::int32_t>& cluster_of,
                    std::vector<Chain>& out) {
  std::vector<Pixel> nodes;
  for (Pixel p : comp) {
    if (degree(set, p) != 2) nodes.push_back(p);
  }
  if (nodes.empty()) {
    out.push_back(walk_loop(set, comp));
    return;
  }
  const std::vector<std::vector<Pixel>> clusters = node_clusters(set, nodes, cluster_of);
  std::vector<Pixel> reps;
  for (const auto& cl : clusters) reps.push_back(cluster_representative(cl));
  std::unordered_set<std::uint64_t> visited;
  const std::size_t limit = comp.size() + 2;
  for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
    for (Pixel p : clusters[ci]) {
      for (Pixel n : sorted_neighbors(set, p)) {
        if (cluster_of[set.index(n)] == static_cast<std::int32_t>(ci)) continue;
        if (!visited.insert(edge_key(set, p, n)).second) continue;
        out.push_back(follow_branch(set, reps[ci], p, n, cluster_of, reps, visited, limit));
      }
    }
  }
  for (Pixel p : nodes) cluster_of[set.index(p)] = -1;
}

}  // namespace

std::vector<Chain> trace_skeleton(const PixelSet& skeleton, std::string_view mode, double min_length) {
  const bool longest = mode == "longest";
  std::vector<Chain> chains;
  const auto comps = connected_components_skeleton(skeleton);
  if (longest) {
    Search search(skeleton.on.size());
    for (const auto& comp : comps) chains.push_back(farthest_path(skeleton, comp, search));
  } else {
    std::vector<std::int32_t> cluster_of(skeleton.on.size(), -1);
    for (const auto& comp : comps) trace_branches(skeleton, comp, cluster_of, chains);
  }
  std::vector<std::pair<double, Chain>> all;
  all.reserve(chains.size());
  for (auto& c : chains) {
    const double len = chain_length(c);
    all.emplace_back(len, std::move(c));
  }
  auto by_length = [](const auto& a, const auto& b) { return a.first > b.first; };
  std::vector<std::pair<double, Chain>> kept;
  for (auto& c : all) {
    if (c.first >= min_length) kept.push_back(std::move(c));
  }
  if (kept.empty()) {
    std::stable_sort(all.begin(), all.end(), by_length);
    if (!all.empty()) kept.push_back(std::move(all.front()));
  }
  std::stable_sort(kept.begin(), kept.end(), by_length);
  if (longest && kept.size() > 1) kept.resize(1);
  std::vector<Chain> out;
  out.reserve(kept.size());
  for (auto& c : kept) out.push_back(std::move(c.second));
  return out;
}

}  // namespace lirk::centerline
