// Centerline stages that no Python function reaches one by one: the outline
// reader's points, filling, thinning, distances, bridging, chain tracing and
// the curve writers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "centerline/centerline.h"

using namespace lirk;
using namespace lirk::centerline;

namespace {

// Builds an h by w set holding the listed pixels; results are compared through the set's `on`
// bytes, so the order of the list does not matter.
PixelSet make_set(std::uint64_t h, std::uint64_t w, const std::vector<Pixel>& pixels) {
  PixelSet s(h, w);
  for (Pixel p : pixels) s.add(p);
  return s;
}

// Fills the rectangle with both corners included, so block(10, 10, 4, 4, 5, 5) is a two by two
// square of four pixels.
PixelSet block(std::uint64_t h, std::uint64_t w, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1,
               std::uint64_t c1) {
  PixelSet s(h, w);
  for (std::uint64_t r = r0; r <= r1; ++r)
    for (std::uint64_t c = c0; c <= c1; ++c) s.add({r, c});
  return s;
}

// One horizontal run on `row` from c0 to c1 inclusive; run(5, 3, 20) gives 18 pixels.
std::vector<Pixel> run(std::uint64_t row, std::uint64_t c0, std::uint64_t c1) {
  std::vector<Pixel> out;
  for (std::uint64_t c = c0; c <= c1; ++c) out.push_back({row, c});
  return out;
}

// Thinning by the book: every pixel is examined in every sub-iteration.
PixelSet naive_thin(PixelSet s) {
  // Reads a pixel as 0 or 1 from signed coordinates with no bounds check, so callers must pass a
  // position inside the grid.
  auto at = [&](std::int64_t r, std::int64_t c) {
    return int(s.on[std::uint64_t(r) * s.width + std::uint64_t(c)] != 0);
  };
  // Whole passes repeat until one pass of both sub-iterations removes nothing.
  bool changed = true;
  while (changed) {
    changed = false;
    for (int sub = 1; sub <= 2; ++sub) {
      // Deletions are gathered and applied only after the scan, so every pixel in a sub-iteration
      // is judged on the set as it stood at its start; clearing pixels in place would change the
      // neighbours of pixels not yet visited.
      std::vector<std::uint64_t> del;
      // The first and last rows and columns are never visited, so pixels there are never removed.
      for (std::uint64_t r = 1; r + 1 < s.height; ++r) {
        for (std::uint64_t c = 1; c + 1 < s.width; ++c) {
          if (!s.on[r * s.width + c]) continue;
          const auto R = std::int64_t(r), C = std::int64_t(c);
          int p[8];
          for (int k = 0; k < 8; ++k) p[k] = at(R + NEIGHBOR_OFFSETS[k][0], C + NEIGHBOR_OFFSETS[k][1]);
          int b = 0, a = 0;
          // `b` counts the set neighbours; `a` counts the places where an unset neighbour is
          // followed by a set one going round the eight in index order, wrapping from 7 back to 0.
          for (int k = 0; k < 8; ++k) b += p[k], a += !p[k] && p[(k + 1) % 8];
          // A pixel with one neighbour (a line end), with seven or eight (inside a solid region),
          // or with more than one 0-to-1 change stays.
          if (b < 2 || b > 6 || a != 1) continue;
          // The two sub-iterations differ only in which neighbour triples must hold a zero: 0, 2,
          // 4 and 2, 4, 6 in the first; 0, 2, 6 and 0, 4, 6 in the second.
          const bool ok = sub == 1 ? (p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0)
                                   : (p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0);
          if (ok) del.push_back(r * s.width + c);
        }
      }
      for (auto i : del) s.on[i] = 0;
      if (!del.empty()) changed = true;
    }
  }
  return s;
}

// The expected sizes of the first three contexts fit span * scale + 2 * pad + 2: 10 * 2 + 32 + 2 =
// 54, and 4000 * 0.4 + 16 + 2 = 1618. A limit of 0 keeps the requested scale. Pixel centres map
// back as (index - pad + 0.5) / scale, so column 36 gives (36 - 16 + 0.5) / 2 = 10.25.
TEST(CenterlineFrame, Rule) {
  auto a = raster_context_for_bounds(0, 0, 10, 5, 2, 1600);
  EXPECT_EQ(a.scale, 2);
  EXPECT_EQ(a.pad, 16u);
  EXPECT_EQ(a.width, 54u);
  EXPECT_EQ(a.height, 44u);
  auto b = raster_context_for_bounds(0, 0, 4000, 100, 2, 1600);
  EXPECT_DOUBLE_EQ(b.scale, 0.4);
  EXPECT_EQ(b.pad, 8u);
  EXPECT_EQ(b.width, 1618u);
  EXPECT_EQ(b.height, 58u);
  auto c = raster_context_for_bounds(0, 0, 100, 100, 2, 50);
  EXPECT_EQ(c.scale, 0.5);
  EXPECT_EQ(c.width, 68u);
  EXPECT_EQ(c.height, 68u);
  auto d = raster_context_for_bounds(3, 3, 3, 3, 2, 1600);
  EXPECT_EQ(d.width, 36u);
  EXPECT_EQ(d.height, 36u);
  EXPECT_EQ(raster_context_for_bounds(0, 0, 1e6, 1, 2, 0).scale, 2);
  const Point p = pixel_to_user({16, 16}, a);
  EXPECT_EQ(p.x, 0.25);
  EXPECT_EQ(p.y, 0.25);
  EXPECT_EQ(pixel_to_user({16, 36}, a).x, 10.25);
}

// The closed square gives five points, with the start repeated at the end. A relative move's extra
// pair draws a line from the current point, so 20 0 lands at 30 10. A point 1e-10 away is dropped.
// A command with no numbers still parses. A zero-radius arc becomes a straight segment. A second M
// opens a new list.
TEST(CenterlineOutline, Points) {
  auto sq = flatten_outline("M0 0 L10 0 L10 10 L0 10 Z", 24);
  ASSERT_TRUE(sq);
  ASSERT_EQ(sq->size(), 1u);
  ASSERT_EQ((*sq)[0].size(), 5u);
  EXPECT_EQ((*sq)[0].back(), (Point{0, 0}));
  // Z does not end the point list; a later drawing command continues it.
  auto cont = flatten_outline("M0 0 L10 0 Z L5 5", 24);
  ASSERT_TRUE(cont);
  EXPECT_EQ(cont->size(), 1u);
  EXPECT_EQ((*cont)[0].size(), 4u);
  auto rel = flatten_outline("m10 10 20 0", 24);
  ASSERT_TRUE(rel);
  EXPECT_EQ((*rel)[0], (std::vector<Point>{{10, 10}, {30, 10}}));
  auto near = flatten_outline("M0 0 L0 1e-10", 24);
  ASSERT_TRUE(near);
  EXPECT_EQ((*near)[0].size(), 1u);
  auto single = flatten_outline("M0 0 L", 24);
  ASSERT_TRUE(single);
  EXPECT_EQ((*single)[0].size(), 1u);
  auto arc0 = flatten_outline("M0 0 A0 5 0 0 1 10 10", 24);
  ASSERT_TRUE(arc0);
  EXPECT_EQ((*arc0)[0], (std::vector<Point>{{0, 0}, {10, 10}}));
  auto two = flatten_outline("M0 0 L1 1 M5 5 L6 6", 24);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

// With 0 in place of 24 the same curve gives 4 samples, and with 1000 the 10000-long curve gives
// 160. The smooth case gives 1 + 4 + 4 points.
TEST(CenterlineOutline, SampleCounts) {
  // Control polygon 100 long: ceil(100 / 8) = 13 points after the start.
  EXPECT_EQ((*flatten_outline("M0 0 C50 0 50 0 100 0", 24))[0].size(), 14u);
  EXPECT_EQ((*flatten_outline("M0 0 C50 0 50 0 100 0", 0))[0].size(), 5u);
  EXPECT_EQ((*flatten_outline("M0 0 C5000 0 5000 0 10000 0", 1000))[0].size(), 161u);
  EXPECT_EQ((*flatten_outline("M0 0 Q50 0 100 0", 24))[0].size(), 14u);
  // Smooth forms reflect the previous control only after a curve of their kind.
  auto s = flatten_outline("M0 0 C0 10 10 10 10 0 S20 -10 20 0", 0);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)[0].size(), 9u);
  // A half circle of radius 50: ceil(pi * 50 / 8) = 20 samples.
  EXPECT_EQ((*flatten_outline("M0 0 A50 50 0 0 1 100 0", 24))[0].size(), 21u);
  EXPECT_EQ((*flatten_outline("M0 0 A5000 5000 0 0 1 10000 0", 1000))[0].size(), 241u);
}

// At scale 1 the 20 by 20 square less its 10 by 10 hole leaves 400 - 100 pixels. The same square
// drawn twice cancels under even-odd filling. An outline with no Z fills nothing.
TEST(CenterlineRaster, EvenOdd) {
  const RasterContext ctx = raster_context_for_bounds(0, 0, 20, 20, 1, 1600);
  auto ring = flatten_outline("M0 0 L20 0 L20 20 L0 20 Z M5 5 L15 5 L15 15 L5 15 Z", 24);
  const PixelSet m = rasterize_even_odd(*ring, ctx);
  EXPECT_EQ(m.count(), 400u - 100u);
  EXPECT_TRUE(m.has(ctx.pad, ctx.pad));
  EXPECT_FALSE(m.has(ctx.pad + 10, ctx.pad + 10));
  auto twice = flatten_outline("M0 0 L20 0 L20 20 L0 20 Z M0 0 L20 0 L20 20 L0 20 Z", 24);
  EXPECT_EQ(rasterize_even_odd(*twice, raster_context_for_bounds(0, 0, 20, 20, 2, 1600)).count(), 0u);
  auto open = flatten_outline("M0 0 L20 0 L20 20 L0 20", 24);
  EXPECT_EQ(rasterize_even_odd(*open, ctx).count(), 0u);
}

// A lone pixel and a one-pixel line stay as they are. A two by two block thins away and the call
// fails with that message. Pixels on row 0 survive because border pixels are never removed.
TEST(CenterlineThin, Basics) {
  EXPECT_EQ(zhang_suen_thin(make_set(10, 10, {{5, 5}}))->count(), 1u);
  const PixelSet line = make_set(10, 30, run(5, 3, 20));
  EXPECT_EQ(zhang_suen_thin(line)->on, line.on);
  auto gone = zhang_suen_thin(block(10, 10, 4, 4, 5, 5));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "Skeletonization produced an empty centerline");
  EXPECT_EQ(zhang_suen_thin(make_set(10, 10, {{0, 3}, {0, 4}, {0, 5}}))->count(), 3u);
}

// When the reference leaves nothing, zhang_suen_thin must return an error instead of an empty set;
// otherwise both sets must agree pixel for pixel.
void expect_thinned_as_full_scans(const PixelSet& s, int round) {
  const PixelSet want = naive_thin(s);
  auto got = zhang_suen_thin(s);
  if (want.count() == 0) {
    EXPECT_FALSE(got);
  } else {
    ASSERT_TRUE(got);
    EXPECT_EQ(got->on, want.on) << "round " << round;
  }
}

// Blobs stay at least two pixels from the border. Each pixel of a rectangle is kept with chance 8
// in 9, leaving holes and ragged edges.
TEST(CenterlineThin, MatchesFullScans) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    PixelSet s(40, 50);
    const int blobs = 1 + round % 6;
    for (int b = 0; b < blobs; ++b) {
      const std::uint64_t r0 = 2 + rng() % 30, c0 = 2 + rng() % 40;
      const std::uint64_t r1 = std::min<std::uint64_t>(r0 + rng() % 12, 37),
                          c1 = std::min<std::uint64_t>(c0 + rng() % 20, 47);
      for (auto r = r0; r <= r1; ++r)
        for (auto c = c0; c <= c1; ++c)
          if (rng() % 9) s.add({r, c});
    }
    expect_thinned_as_full_scans(s, round);
  }
}

TEST(CenterlineThin, MatchesFullScansAtTheBorder) {
  // Blobs reaching the grid's first and last rows and columns, whose pixels
  // there are never removed.
  std::mt19937 rng(13);
  for (int round = 0; round < 40; ++round) {
    const std::uint64_t h = 3 + rng() % 30, w = 3 + rng() % 30;
    PixelSet s(h, w);
    for (int b = 0; b < 1 + round % 4; ++b) {
      const std::uint64_t r0 = rng() % h, c0 = rng() % w;
      const std::uint64_t r1 = std::min<std::uint64_t>(r0 + rng() % 15, h - 1);
      const std::uint64_t c1 = std::min<std::uint64_t>(c0 + rng() % 15, w - 1);
      for (auto r = r0; r <= r1; ++r)
        for (auto c = c0; c <= c1; ++c)
          if (rng() % 7) s.add({r, c});
    }
    expect_thinned_as_full_scans(s, round);
  }
}

// Across a five-row bar the distances rise 1, 2, 3 and fall again; a four-row bar has two middle
// rows at 2. Pixels outside the set hold 0. In the notch, (5, 5) touches the outside only through
// (4, 4), and a diagonal step costs sqrt(2).
TEST(CenterlineDistances, Chamfer) {
  const PixelSet bar5 = block(20, 20, 5, 2, 9, 17);
  auto d = chamfer_distance(bar5);
  std::vector<double> across;
  for (std::uint64_t r = 5; r <= 9; ++r) across.push_back(d[r * 20 + 10]);
  EXPECT_EQ(across, (std::vector<double>{1, 2, 3, 2, 1}));
  const PixelSet bar4 = block(20, 20, 5, 2, 8, 17);
  d = chamfer_distance(bar4);
  across.clear();
  for (std::uint64_t r = 5; r <= 8; ++r) across.push_back(d[r * 20 + 10]);
  EXPECT_EQ(across, (std::vector<double>{1, 2, 2, 1}));
  EXPECT_EQ(d[0], 0);
  // A pixel whose only outside neighbour is diagonal.
  PixelSet notch = block(20, 20, 5, 5, 10, 10);
  notch.on[4 * 20 + 4] = 0;
  notch.on[5 * 20 + 4] = 1;
  notch.on[4 * 20 + 5] = 1;
  notch.on[4 * 20 + 6] = 1;
  notch.on[6 * 20 + 4] = 1;
  notch.on[3 * 20 + 5] = 0;
  EXPECT_EQ(chamfer_distance(notch)[5 * 20 + 5], 1.4142135623730951);
}

// Every expected width is twice one of the distances 1..n. If every distance is zero, no width can
// be estimated and the call fails.
TEST(CenterlineWidth, Estimate) {
  // Skeleton pixels 0..n-1 on row 1 with distances 1..n (scale 1).
  auto width_of = [](std::size_t n) {
    PixelSet s(3, n);
    std::vector<double> d(3 * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      s.add({1, i});
      d[n + i] = double(n - i);  // descending, so the sort matters
    }
    return *estimate_stroke_width("auto", s, d, 1);
  };
  EXPECT_EQ(width_of(10), 2 * 5.0);
  EXPECT_EQ(width_of(1), 2.0);
  EXPECT_EQ(width_of(2), 2.0);
  EXPECT_EQ(width_of(3), 4.0);
  EXPECT_EQ(width_of(20), 22.0);
  EXPECT_EQ(width_of(100), 102.0);
  PixelSet s(3, 3);
  s.add({1, 1});
  std::vector<double> zero(9, 0);
  EXPECT_EQ(estimate_stroke_width("auto", s, zero, 1).error().message,
            "Could not estimate stroke width from skeleton distances");
}

// The runs end at columns 30 and 34, four apart. A gap of 3.9 leaves them apart, and exactly 4
// bridges them, so the distance is compared with at most and the bridge adds columns 31 to 33. The
// diagonal bridge from (0, 0) to (3, 5) steps along a line through six pixels.
TEST(CenterlineBridge, Gaps) {
  auto runs = run(20, 10, 30);
  const auto right = run(20, 34, 50);
  runs.insert(runs.end(), right.begin(), right.end());
  const PixelSet s = make_set(40, 60, runs);
  EXPECT_EQ(bridge_skeleton_gaps(s, 0).on, s.on);
  EXPECT_EQ(bridge_skeleton_gaps(s, 3.9).on, s.on);
  const PixelSet joined = bridge_skeleton_gaps(s, 4);
  EXPECT_EQ(joined.count(), s.count() + 3);
  EXPECT_TRUE(joined.has(20, 31) && joined.has(20, 32) && joined.has(20, 33));
  const PixelSet diag = bridge_skeleton_gaps(make_set(10, 10, {{0, 0}, {3, 5}}), 10);
  EXPECT_EQ(diag.pixels(), (std::vector<Pixel>{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}}));
  // A ring has no endpoints: nothing is bridged to it.
  auto ring = make_set(20, 20, {{5, 5}, {5, 6}, {5, 7}, {6, 7}, {7, 7}, {7, 6}, {7, 5}, {6, 5}, {6, 12}});
  EXPECT_EQ(bridge_skeleton_gaps(ring, 10).on, ring.on);
}

// Two hundred dots two apart could take 199 bridges, but only 128 pixels are added, one per
// bridge, which matches the 128 rounds of naive_bridge.
TEST(CenterlineBridge, RoundLimit) {
  // 200 isolated pixels two apart: each bridge adds one pixel.
  std::vector<Pixel> dots;
  for (std::uint64_t i = 0; i < 200; ++i) dots.push_back({2 + 2 * (i / 20), 2 + 2 * (i % 20)});
  const PixelSet s = make_set(30, 50, dots);
  EXPECT_EQ(bridge_skeleton_gaps(s, 2.5).count(), 200u + 128u);
}

// Bridging by brute force over every endpoint pair, as a reference.
PixelSet naive_bridge(PixelSet work, double gap) {
  for (int round = 0; round < 128; ++round) {
    auto comps = connected_components_skeleton(work);
    if (comps.size() < 2) break;
    std::vector<std::vector<Pixel>> ends;
    for (auto& c : comps) ends.push_back(skeleton_component_endpoints(c, work));
    double best = 0;
    bool found = false;
    Pixel a{}, b{};
    for (std::size_t i = 0; i < comps.size(); ++i)
      for (std::size_t j = i + 1; j < comps.size(); ++j)
        for (Pixel p : ends[i])
          for (Pixel q : ends[j]) {
            const double d = std::hypot(double(p.row) - double(q.row), double(p.col) - double(q.col));
            if (d <= gap && (!found || d < best)) found = true, best = d, a = p, b = q;
          }
    if (!found) break;
    const auto before = work.count();
    std::int64_t r = std::int64_t(a.row), c = std::int64_t(a.col);
    const std::int64_t br = std::int64_t(b.row), bc = std::int64_t(b.col);
    // Integer line setup: `dr` is the negated row span and `err` starts at dc + dr. Each step
    // below may move the column, the row or both, giving diagonal moves.
    const std::int64_t dc = std::llabs(bc - c), dr = -std::llabs(br - r), sc = c < bc ? 1 : -1, sr = r < br ? 1 : -1;
    for (std::int64_t err = dc + dr;;) {
      // Both end pixels and every pixel between them are added.
      work.add({std::uint64_t(r), std::uint64_t(c)});
      if (r == br && c == bc) break;
      const std::int64_t e2 = 2 * err;
      if (e2 >= dr) err += dr, c += sc;
      if (e2 <= dc) err += dc, r += sr;
    }
    // A line over pixels already set adds nothing; stopping here keeps the same pair from being
    // chosen in every later round.
    if (work.count() == before) break;
  }
  return work;
}

// In `tie` several endpoint pairs are equally close, so only the tie order decides which bridge
// comes first.
TEST(CenterlineBridge, MatchesBruteForce) {
  // Equally close pairs: the one met first over component pairs wins, before
  // the order of the first component's endpoints.
  const PixelSet tie = make_set(
      20, 20,
      {{10, 10}, {11, 10}, {12, 2}, {12, 3}, {12, 5}, {14, 2}, {15, 2}, {16, 2}, {16, 8}, {16, 9}, {16, 10}, {17, 2}});
  EXPECT_EQ(bridge_skeleton_gaps(tie, 6).on, naive_bridge(tie, 6).on);
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    PixelSet s(60, 90);
    const int n = 5 + round;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t r = 1 + rng() % 58, c = 1 + rng() % 80;
      const std::uint64_t len = rng() % 8;
      for (std::uint64_t k = 0; k <= len; ++k) s.add({r, c + k});
    }
    const double gap = 3 + double(rng() % 40);
    EXPECT_EQ(bridge_skeleton_gaps(s, gap).on, naive_bridge(s, gap).on) << "round " << round;
  }
}

// Rows step by 2 to 4 and columns by 2 to 5, so many gaps are equal; the gap list holds values
// below and above those steps.
TEST(CenterlineBridge, MatchesBruteForceOnLatticesAndBorders) {
  // Pieces on a lattice (many equally close pairs, so the tie order decides
  // nearly every bridge), some on the grid's first and last rows and columns,
  // bridged over several rounds with gaps below and above the cell width.
  std::mt19937 rng(23);
  for (int round = 0; round < 60; ++round) {
    const std::uint64_t h = 20 + rng() % 30, w = 20 + rng() % 40;
    const std::uint64_t sr = 2 + rng() % 3, sc = 2 + rng() % 4;
    PixelSet s(h, w);
    for (std::uint64_t r = 0; r < h; r += sr) {
      for (std::uint64_t c = 0; c < w; c += sc) {
        if (rng() % 3 == 0) continue;
        const std::uint64_t len = rng() % 3;
        for (std::uint64_t k = 0; k <= len && c + k < w; ++k) s.add({r, c + k});
      }
    }
    if (rng() % 2) s.add({h - 1, w - 1});
    const double gaps[] = {1.5, 2, 2.9, 4, 6.5, 17};
    const double gap = gaps[rng() % 6];
    EXPECT_EQ(bridge_skeleton_gaps(s, gap).on, naive_bridge(s, gap).on) << "round " << round << " gap " << gap;
  }
}

// A 21-pixel straight run traces to one chain of length 20, one unit per step. With min_length 40
// no chain qualifies under "all", and the longest is kept anyway. A single pixel gives a one-pixel
// chain under "longest".
TEST(CenterlineChains, Longest) {
  const PixelSet line = make_set(40, 40, run(10, 10, 30));
  auto chains = trace_skeleton(line, "longest", 0);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].size(), 21u);
  EXPECT_EQ(chain_length(chains[0]), 20);
  // Two components: only the longer chain.
  auto two = run(10, 10, 30);
  const auto shorter = run(20, 10, 15);
  two.insert(two.end(), shorter.begin(), shorter.end());
  chains = trace_skeleton(make_set(40, 40, two), "longest", 0);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].size(), 21u);
  // Nothing long enough: the longest survives alone.
  chains = trace_skeleton(make_set(40, 40, two), "all", 40);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chain_length(chains[0]), 20);
  chains = trace_skeleton(make_set(40, 40, {{5, 5}}), "longest", 0);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0], (Chain{{5, 5}}));
}

// Under "all" the straight run comes back with 22 points, its first point repeated. The T's chains
// each begin or end near the junction and come longest first. The longest chain runs from the
// stem's foot (25, 15). The four-pixel ring closes at (5, 6), the least pixel by row then column.
// A lone pixel gives no chain under "all".
TEST(CenterlineChains, All) {
  auto chains = trace_skeleton(make_set(40, 40, run(10, 10, 30)), "all", 0);
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].size(), 22u);
  EXPECT_EQ(chains[0][0], chains[0][1]);
  // A T: three branches from the junction's representative.
  auto t = run(10, 5, 25);
  for (std::uint64_t r = 11; r <= 25; ++r) t.push_back({r, 15});
  chains = trace_skeleton(make_set(40, 40, t), "all", 0);
  ASSERT_EQ(chains.size(), 3u);
  for (const Chain& c : chains) {
    const bool junction_first = c.front().row <= 11 && c.front().col >= 14 && c.front().col <= 16;
    const bool junction_last = c.back().row <= 11 && c.back().col >= 14 && c.back().col <= 16;
    EXPECT_TRUE(junction_first || junction_last);
  }
  EXPECT_GE(chain_length(chains[0]), chain_length(chains[1]));
  EXPECT_GE(chain_length(chains[1]), chain_length(chains[2]));
  auto longest = trace_skeleton(make_set(40, 40, t), "longest", 0);
  ASSERT_EQ(longest.size(), 1u);
  EXPECT_TRUE(longest[0].front() == (Pixel{25, 15}) || longest[0].back() == (Pixel{25, 15}));
  EXPECT_NEAR(chain_length(longest[0]), 23 + std::sqrt(2.0), 1e-12);
  // A closed ring starts and ends at its smallest pixel.
  const auto ring = make_set(20, 20, {{5, 6}, {6, 7}, {7, 6}, {6, 5}});
  chains = trace_skeleton(ring, "all", 0);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].front(), (Pixel{5, 6}));
  EXPECT_EQ(chains[0].back(), (Pixel{5, 6}));
  EXPECT_EQ(chains[0].size(), 5u);
  EXPECT_TRUE(trace_skeleton(make_set(10, 10, {{5, 5}}), "all", 0).empty());
  EXPECT_EQ(cluster_representative({{5, 5}, {5, 6}}), (Pixel{5, 5}));
}

// A point exactly at the tolerance is dropped: the bump's middle point is 2 from the chord and
// stays at 1.5 but goes at 2. For the closed list, with its ends at one point, the far point (5,
// 0) is kept. Each zigzag point is 10 off its chord, more than 1, so all 4000 stay.
TEST(CenterlineCurves, Simplify) {
  const std::vector<Point> line{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(simplify_points(line, 0.5), (std::vector<Point>{{0, 0}, {3, 0}}));
  EXPECT_EQ(simplify_points(line, 0), line);
  const std::vector<Point> bump{{0, 0}, {5, 2}, {10, 0}};
  EXPECT_EQ(simplify_points(bump, 1.5), bump);
  EXPECT_EQ(simplify_points(bump, 2), (std::vector<Point>{{0, 0}, {10, 0}}));
  const std::vector<Point> closed{{0, 0}, {1, 1}, {5, 0}, {1, -1}, {0, 0}};
  EXPECT_EQ(simplify_points(closed, 2), (std::vector<Point>{{0, 0}, {5, 0}, {0, 0}}));
  // Deep splits run on the heap: a long zigzag keeps every point.
  std::vector<Point> zig;
  for (int i = 0; i < 4000; ++i) zig.push_back({double(i), double(i % 2) * 10});
  EXPECT_EQ(simplify_points(zig, 1).size(), zig.size());
  // That zigzag costs about n^2 / 2 distances; a budget bounds the work.
  std::uint64_t budget = 4000 * 64;
  EXPECT_EQ(simplify_points_within(zig, 1, budget).error().message, "Centerline simplification exceeds its work limit");
  budget = 4000ull * 4000ull;
  EXPECT_EQ(simplify_points_within(zig, 1, budget)->size(), zig.size());
  EXPECT_GT(4000ull * 4000ull - budget, 4000ull * 4000ull / 4);  // what it spent
}

TEST(CenterlineCurves, Writers) {
  const std::vector<Point> pts{{0, 0}, {10, 0}, {10, 10}};
  // The end points are repeated as neighbours. The first control is p1 + (p2 - p0) / 6 = (0, 0) +
  // (10, 0) / 6 = (1.667, 0). The second is p2 - (p3 - p1) / 6 = (10, 0) - (10, 10) / 6 = (8.333,
  // -1.667).
  EXPECT_EQ(serialize_catmull_rom(pts, 3), "M0 0 C1.667 0 8.333 -1.667 10 0 C11.667 1.667 10 8.333 10 10");
  EXPECT_EQ(serialize_polyline(pts, 3), "M0 0 L10 0 L10 10");
  const RasterContext ctx = raster_context_for_bounds(0, 0, 10, 10, 1, 1600);
  CenterlineOptionsCore o;
  o.simplify = 0;
  // At scale 1 with pad 8, pixel (8, 8) is at user point 0.5 0.5. A chain of one pixel gives no
  // path data.
  EXPECT_FALSE(chain_path_data({{8, 8}}, ctx, o));
  EXPECT_EQ(*chain_path_data({{8, 8}, {8, 9}}, ctx, o), "M0.5 0.5 L1.5 0.5");
  o.polyline = true;
  EXPECT_EQ(*chain_path_data({{8, 8}, {8, 9}, {9, 9}}, ctx, o), "M0.5 0.5 L1.5 0.5 L1.5 1.5");
}

TEST(CenterlinePipeline, Shapes) {
  // The whole pipeline over a few shapes, so sanitizer builds see every stage.
  CenterlineOptionsCore o;
  // The 100 by 10 bar thins to a horizontal line at mid height, which can be traced in either
  // direction, and the estimated width equals the bar's height. Writing in the "d" form returns
  // the path data unchanged.
  auto rect = centerline_path_data_core("M0 0 L100 0 L100 10 L0 10 Z", o);
  ASSERT_TRUE(rect);
  EXPECT_TRUE(rect->d == "M94.75 4.75 L5.25 4.75" || rect->d == "M5.25 4.75 L94.75 4.75");
  EXPECT_EQ(rect->stroke_width, 10);
  EXPECT_EQ(build_centerline_output(rect->d, "d", o, rect->stroke_width, rect->ctx), rect->d);
  o.mode = "all";
  o.bridge_gap = 5;
  o.min_length = 0;
  for (const char* d : {"M0 0 L60 0 L60 10 L35 10 L35 60 L25 60 L25 10 L0 10 Z",
                        "M0 50 A50 50 0 1 1 100 50 A50 50 0 1 1 0 50 Z M20 50 A30 30 0 1 1 80 50 A30 30 0 1 1 20 50 Z",
                        "M0 0 L40 0 L40 4 L0 4 Z M44 0 L80 0 L80 4 L44 4 Z M0 20 Q40 0 80 20 T160 20 L160 30 Z",
                        "M0 0 C30 40 60 -40 90 0 S150 40 180 0 L180 8 C150 48 120 -32 90 8 Z"}) {
    EXPECT_TRUE(centerline_path_data_core(d, o)) << d;
  }
  // The fill inherited from the group shows up in the written stroke style.
  auto svg = centerline_svg_text_core(
      "<svg xmlns='http://www.w3.org/2000/svg'><g fill='red'><path d='M0 0 L100 0 L100 10 L0 10 Z'/></g></svg>", o);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("stroke: red;"), std::string::npos);
}

}  // namespace
