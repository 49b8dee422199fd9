// The work bound of curve lengths, which no Python call can reach.
#include <gtest/gtest.h>

#include <cstdint>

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
  EXPECT_EQ(total_length_within(*segs, 1e-9, work).error().message,
            "Path is too complex to measure at this tolerance");
  EXPECT_EQ(cubic_length(0, {0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.01).value(), 20.000000039011031);
}
