// The work bound of curve lengths, which no Python call can reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "measure/measure.h"

using namespace lirk;

TEST(MeasureLength, WorkBound) {
  // A wide loop at the finest tolerance: the halving rule gives up within its
  // allowance and quadrature measures it.
  auto segs = measurable_segments("M0 0 C700 -500 -300 500 1000 0");
  ASSERT_TRUE(segs);
  const double length = *total_length(*segs, 1e-9);
  EXPECT_NEAR(length, 1287.6812396732555, 1e-9);
  std::uint64_t work = 1 << 20;
  EXPECT_EQ(*total_length_within(*segs, 1e-9, work), length);
  const std::uint64_t spent = (1 << 20) - work;
  EXPECT_GT(spent, 0u);
  // One piece short of that: a failure, not a rougher figure.
  work = spent - 1;
  EXPECT_EQ(total_length_within(*segs, 1e-9, work).error().message, "Path is too complex to measure at this tolerance");
  EXPECT_EQ(cubic_length(0, {0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.01).value(), 20.000000039011031);
}

TEST(MeasureLength, NoToleranceCostsMuchMoreThanTheDefaultOrTheFinest) {
  // 3000 wide curves, each far larger than any tolerance: at tolerances
  // between the default and the finest the halving rule would split each
  // one thousands of times before it gave up.
  std::string d;
  for (int i = 0; i < 3000; ++i) {
    char curve[64];
    std::snprintf(curve, sizeof curve, "M0 0C%d %d %d %d 1000 0", i * 7 % 1000, i * 13 % 1000 - 500, i * 29 % 1000,
                  i * 31 % 1000 - 500);
    d += curve;
  }
  auto segs = measurable_segments(d);
  ASSERT_TRUE(segs);
  auto spent = [&](double tolerance) {
    std::uint64_t work = UINT64_MAX;
    EXPECT_TRUE(total_length_within(*segs, tolerance, work));
    return UINT64_MAX - work;
  };
  const std::uint64_t most = std::max(spent(0.01), spent(1e-12));
  for (double tolerance : {1.0, 0.1, 0.02, 0.005, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-9}) {
    EXPECT_LE(spent(tolerance), most) << "at " << tolerance;
  }
}
