/*
 * Checks the easing functions at chosen points: each curve's middle and ends, zero and negative
 * durations, unknown curves, equal ends and truncation toward zero, then the byte, unsigned and
 * float forms.
 */
#include "presentation/sprite/easing.h"

#include <gtest/gtest.h>

namespace {

TEST(Easing, IntegerCurvesAtTheEndsAndTheMiddle) {
  struct Case {
    std::int32_t curve, duration, time, from, to, expected;
  } cases[] = {
      {0, 100, 50, 0, 200, 100},  {0, 100, 100, 0, 200, 200}, {0, 100, -1, 0, 200, 0},
      {0, 100, 0, 0, 200, 0},     {1, 100, 50, 0, 100, 75},   {2, 100, 50, 0, 100, 70},
      {3, 100, 50, 0, 100, 29},   {4, 100, 50, 0, 100, 50},   {1, 100, 99, 0, 100, 99},
      {4, 100, 1, 0, 100, 0},     {7, 100, 50, 10, 20, 10},   {7, 100, 100, 10, 20, 20},
      {0, 0, 0, 10, 20, 20},      {0, 0, 5, 10, 20, 20},      {0, -5, -7, 10, 20, 10},
      {0, 10, 3, 100, 0, 69},  // p = 0.3 rounded to float is above 0.3
      {3, 100, 50, 5, 5, 5},      {0, 100, 50, -100, 100, 0}, {0, 100, 25, 100, -100, 50},
  };
  // For example, curve 3 at half time gives 1 − cos(π/4) ≈ 0.293 of 100, which truncates to 29.
  for (const Case& c : cases)
    EXPECT_EQ(EaseInt(c.curve, c.duration, c.time, c.from, c.to), c.expected)
        << c.curve << " " << c.duration << " " << c.time << " " << c.from << " " << c.to;
}

TEST(Easing, ByteUnsignedAndFloat) {
  EXPECT_EQ(EaseByte(0, 100, 50, 255, 0), 127);  // 127.5 truncated
  EXPECT_EQ(EaseByte(4, 100, 100, 0, 255), 255);
  // Half of 4294967294 is exactly 2147483647, which shows the unsigned ends are not read as
  // negative.
  EXPECT_EQ(InterpolateValue(0, 100, 50, 0, 4294967294u), 2147483647u);
  EXPECT_EQ(InterpolateValue(2, 100, 200, 1, 4294967295u), 4294967295u);
  EXPECT_EQ(EaseFloat(3, 100, 0, 1.5f, 9.0f), 1.5f);  // cos 0 = 1 exactly
  // A quarter is exact in float, so the comparison can be exact.
  EXPECT_EQ(EaseFloat(0, 4, 1, 0.0f, 1.0f), 0.25f);
  EXPECT_EQ(EaseFloat(1, 100, 100, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(EaseFloat(2, 100, -3, 2.0f, 1.0f), 2.0f);
}

}  // namespace
