#include "platform/timer.h"

#include <gtest/gtest.h>

#include "platform/time_source.h"

namespace platform {
namespace {

TEST(Timers, HeadlessTimersExpireOnTheVirtualClockOnceHoweverLate) {
  ScopedVirtualClock time(1000);
  TimerService& timers = headless::Timers();
  int fifty = 0, seventy = 0;
  const unsigned a = timers.Start(50, [&] { ++fifty; });
  unsigned b = 0;
  b = timers.Start(70, [&] {
    ++seventy;
    timers.Stop(a);  // stopping another timer inside a callback
  });
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, a);

  std::uint32_t due = 0;
  ASSERT_TRUE(timers.NextDue(&due));  // a wait for messages ends here
  EXPECT_EQ(due, 1050u);
  time.clock().Advance(49);
  timers.Pump();
  EXPECT_EQ(fifty, 0);
  time.clock().Advance(1);
  timers.Pump();
  timers.Pump();
  EXPECT_EQ(fifty, 1);
  time.clock().Advance(19);  // 69: nothing due
  timers.Pump();
  EXPECT_EQ(seventy, 0);
  time.clock().Advance(31);  // 100: both due; the 70 ms one runs after the 50 ms one
  timers.Pump();
  EXPECT_EQ(fifty, 2);
  EXPECT_EQ(seventy, 1);
  time.clock().Advance(1000);  // many periods late: one delivery
  timers.Pump();
  EXPECT_EQ(fifty, 2);
  EXPECT_EQ(seventy, 2);
  time.clock().Advance(19);  // the timer keeps its phase (1070 + k * 70): next at 2120
  timers.Pump();
  EXPECT_EQ(seventy, 2);
  time.clock().Advance(1);
  timers.Pump();
  EXPECT_EQ(seventy, 3);
  ASSERT_TRUE(timers.NextDue(&due));
  EXPECT_EQ(due, 2190u);
  timers.Stop(b);
  EXPECT_FALSE(timers.NextDue(&due));
  time.clock().Advance(1000);
  timers.Pump();
  EXPECT_EQ(seventy, 3);
}

}  // namespace
}  // namespace platform
