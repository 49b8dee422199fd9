// The transform list reader and the arc centre form, which no Python function
// reaches directly.
#include <gtest/gtest.h>

#include <cmath>

#include "pathdata/transform.h"

using namespace lirk;

namespace {

// Parses the text and applies it in one step. If parsing fails, the test is marked failed and a
// NaN point is returned, so the later comparisons fail too instead of reading an empty result.
Point map(std::string_view text, Point p) {
  auto m = parse_transform(text);
  EXPECT_TRUE(m.has_value()) << text;
  return m ? m->apply(p) : Point{NAN, NAN};
}

TEST(ParseTransform, Lists) {
  // Empty text, and text made only of separators, both give the identity matrix.
  EXPECT_EQ(*parse_transform(""), AffineMatrix{});
  EXPECT_EQ(*parse_transform(" ,\t,\n "), AffineMatrix{});
  EXPECT_EQ(*parse_transform("translate(10)"), (AffineMatrix{1, 0, 0, 1, 10, 0}));
  EXPECT_EQ(*parse_transform("scale(2)"), (AffineMatrix{2, 0, 0, 2, 0, 0}));
  // A third scale value is passed over; only the first two reach the matrix.
  EXPECT_EQ(*parse_transform("scale(2 3 4)"), (AffineMatrix{2, 0, 0, 3, 0, 0}));
  // A px unit after a number is accepted and dropped.
  EXPECT_EQ(*parse_transform("translate(5px, 2)"), (AffineMatrix{1, 0, 0, 1, 5, 2}));
  // Reading stops at the stray 7, so the scale(9) after it is not applied, and no error is raised.
  EXPECT_EQ(*parse_transform("translate(5) 7 scale(9)"), (AffineMatrix{1, 0, 0, 1, 5, 0}));
  // A list that ends without its closing parenthesis is still read.
  EXPECT_EQ(*parse_transform("matrix(1,2,3,4,5,6"), (AffineMatrix{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(*parse_transform("translate (1 2)"), (AffineMatrix{1, 0, 0, 1, 1, 2}));

  // The rightmost transform applies first: (1,1) is scaled to (2,2), then moved by 10 to (12,2).
  Point p = map("translate(10,0) scale(2)", {1, 1});
  EXPECT_EQ(p, (Point{12, 2}));
  // In the other order, (1,1) first moves to (11,1) and is then scaled to (22,2).
  p = map("scale(2) translate(10,0)", {1, 1});
  EXPECT_EQ(p, (Point{22, 2}));
  // Turning about (10,10): the point (20,10) lies at (10,0) from the centre, a quarter turn makes
  // that (0,10), and adding the centre back gives (10,20).
  p = map("rotate(90 10 10)", {20, 10});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 20, 1e-12);
  p = map("rotate(90)", {1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  // skewX(45) adds tan 45° times y to x, so (0,1) goes to x = 1.
  p = map("skewX(45)", {0, 1});
  EXPECT_NEAR(p.x, 1, 1e-12);
  p = map("skewY(45)", {1, 0});
  EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(ParseTransform, Refusals) {
  // Each message names the function and its count rule. A name with no parenthesis, or written in
  // another case, counts as unsupported, and a unit with no number counts as zero values.
  const std::pair<const char*, const char*> cases[] = {
      {"rotate(90 10)", "rotate() transform requires 1 or 3 values"},
      {"rotate()", "rotate() transform requires 1 or 3 values"},
      {"matrix(1 2 3)", "matrix() transform requires 6 values"},
      {"matrix(1 2 3 4 5 6 7)", "matrix() transform requires 6 values"},
      {"translate()", "translate() transform requires at least 1 value"},
      {"scale(px)", "scale() transform requires at least 1 value"},
      {"skewX(1 2)", "skewX() transform requires 1 value"},
      {"skewY()", "skewY() transform requires 1 value"},
      {"translate 5", "Unsupported transform: translate"},
      {"translate", "Unsupported transform: translate"},
      {"Translate(5)", "Unsupported transform: Translate"},
      {"scale(1) foo(2)", "Unsupported transform: foo"},
  };
  for (const auto& [text, message] : cases) {
    auto m = parse_transform(text);
    ASSERT_FALSE(m.has_value()) << text;
    EXPECT_EQ(m.error().message, message) << text;
  }
}

TEST(ArcToCenter, HalfCircle) {
  // From (0,0) to (10,0) with both radii 5, the centre is the midpoint of the chord. The start
  // lies at angle π from that centre, and the sweep is π.
  auto c = arc_to_center(0, 1, 0, 0, 5, 5, 0, 10, 0);
  ASSERT_TRUE(c.has_value());
  EXPECT_NEAR(c->cx, 5, 1e-12);
  EXPECT_NEAR(c->cy, 0, 1e-12);
  EXPECT_NEAR(c->rx, 5, 1e-12);
  EXPECT_NEAR(c->theta1, M_PI, 1e-12);
  EXPECT_NEAR(c->dtheta, M_PI, 1e-12);
  // radii too small for the ends are scaled up; sweep 0 turns the other way
  auto small = arc_to_center(0, 0, 0, 0, 1, 1, 0, 10, 0);
  ASSERT_TRUE(small.has_value());
  EXPECT_NEAR(small->rx, 5, 1e-12);
  EXPECT_NEAR(small->ry, 5, 1e-12);
  EXPECT_NEAR(small->dtheta, -M_PI, 1e-12);
  // the large arc of two equal circles takes the far centre
  auto large = arc_to_center(1, 1, 0, 0, 10, 10, 0, 10, 0);
  auto near = arc_to_center(0, 1, 0, 0, 10, 10, 0, 10, 0);
  ASSERT_TRUE(large && near);
  EXPECT_NEAR(large->cy, -near->cy, 1e-12);
  EXPECT_GT(std::fabs(large->dtheta), M_PI);
  EXPECT_LT(std::fabs(near->dtheta), M_PI);
}

TEST(ArcToCenter, Degenerate) {
  // A zero rx, a zero ry, or ends only 1e-10 apart each refuse the centre form with the same
  // message.
  for (auto r : {arc_to_center(0, 1, 0, 0, 0, 5, 0, 10, 0), arc_to_center(0, 1, 0, 0, 5, 0, 0, 10, 0),
                 arc_to_center(0, 1, 3, 4, 5, 5, 0, 3 + 1e-10, 4)}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "Degenerate arc cannot be center-parameterized");
  }
}

TEST(ArcCubics, PiecesAndRefusal) {
  Segment arc;
  arc.command = 'A';
  arc.controls = ArcControls{0, 1, 5, 5, 0};
  arc.end = {10, 0};
  arc.index = 3;
  // A half circle of radius 5 from (0,0) to (10,0) is cut into two cubics that meet at (5,-5), and
  // each piece keeps the arc's index.
  auto pieces = arc_to_cubic_segments(arc);
  ASSERT_TRUE(pieces.has_value());
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_EQ((*pieces)[0].start, (Point{0, 0}));
  EXPECT_NEAR((*pieces)[0].end.x, 5, 1e-12);
  EXPECT_NEAR((*pieces)[0].end.y, -5, 1e-12);
  EXPECT_EQ((*pieces)[1].start, (*pieces)[0].end);
  EXPECT_EQ((*pieces)[1].end, (Point{10, 0}));
  EXPECT_EQ((*pieces)[1].index, 3u);

  Segment line;
  line.command = 'L';
  // Only A segments are taken; any other command is refused with this message.
  auto refused = arc_to_cubic_segments(line);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "arc_to_cubic_segments requires an A segment");
}

TEST(Transform, UnsupportedSegmentLeavesPathUnchanged) {
  auto path = PathDataCore::parse("M0 0 L1 1 C1 2 3 4 5 6");
  ASSERT_TRUE(path.has_value());
  // Replacing the cubic's controls leaves a C segment that transform cannot map.
  path->segments[2].controls = QuadControls{{1, 1}};  // a C without cubic controls
  const auto before = path->segments;
  auto r = transform(*path, AffineMatrix{1, 0, 0, 1, 5, 5});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Unsupported segment for transform: C");
  // A failed transform leaves every segment as it was, the earlier M and L included.
  EXPECT_EQ(path->segments, before);
}

// Paths without arcs are mapped in place; with one the list is rebuilt. Both
// agree with mapping segment by segment.
TEST(Transform, InPlaceAgreesWithSegmentBySegment) {
  // The matrix has shear, uneven scale and a translation, so no segment maps to itself. The paths
  // cover relative commands, H and V, smooth curves, an arc and negative zeros.
  const AffineMatrix m{0.5, 1.25, -2, 0.75, 3, -4};
  for (std::string_view d : {"M1 2 L3 4 H7 V-2 C1 2 3 4 5 6 S8 9 10 11 Q1 1 2 3 T5 5 Z m1 1 l2 2 z",
                             "M0 0 L10 0 A5 5 0 0 1 20 0 C1 2 3 4 5 6 Z", "M-0 -0 L-0 5 Z"}) {
    auto path = PathDataCore::parse(d);
    ASSERT_TRUE(path.has_value()) << d;
    std::vector<Segment> expected;
    for (const Segment& s : path->segments) ASSERT_TRUE(append_transformed(expected, s, m).has_value());
    // The reference list, built segment by segment, is recomputed and renumbered, so that both
    // lists are compared in the same finished form.
    recompute_and_renumber(expected);
    std::vector<Segment> segments = path->segments;
    ASSERT_TRUE(transform_segments(segments, m).has_value()) << d;
    EXPECT_EQ(segments, expected) << d;
  }
}

}  // namespace
