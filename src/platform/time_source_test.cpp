/*
 * Checks the virtual clock through the free NowMs and SleepMs: it moves only on a sleep or
 * Advance, it wraps at 32 bits, and nested scopes restore the previous source as they end.
 */
#include "platform/time_source.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeSource, VirtualClockMovesOnlyWhenTold) {
  platform::ScopedVirtualClock scope(100);
  EXPECT_EQ(platform::NowMs(), 100u);
  platform::SleepMs(16);
  EXPECT_EQ(platform::NowMs(), 116u);
  scope.clock().Advance(4);
  EXPECT_EQ(platform::NowMs(), 120u);
}

TEST(TimeSource, WrapsAt32Bits) {
  platform::ScopedVirtualClock scope(0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which kept to 32 bits is 0x10.
  platform::SleepMs(0x20);
  EXPECT_EQ(platform::NowMs(), 0x10u);
}

TEST(TimeSource, ScopesNestAndRestore) {
  platform::TimeSource* real = &platform::Time();
  {
    platform::ScopedVirtualClock outer(5);
    {
      platform::ScopedVirtualClock inner(9);
      EXPECT_EQ(platform::NowMs(), 9u);
    }
    EXPECT_EQ(platform::NowMs(), 5u);
  }
  EXPECT_EQ(&platform::Time(), real);
}

}  // namespace
