/*
 * Tests the clock against a virtual platform clock that moves only when told to Advance. Tests the
 * stopwatch over a clock registered in a fresh interface manager. Tests making the clock by class
 * id. Before each stopwatch test, the fixture registers the clock and ticks it once. Its Frame
 * helper advances the virtual time and ticks once, so each test reads engine time as a series of
 * frames.
 */
#include "core/counter.h"

#include <gtest/gtest.h>

#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"

namespace {

TEST(Counter, FollowsThePlatformTimeFromTheSecondTick) {
  platform::ScopedVirtualClock vc(1000);
  VeskCounter c;
  EXPECT_EQ(c.Init(500), S_OK);
  vc.clock().Advance(40);  // before the first tick: not counted
  // Tick returns the platform time it read, 1000 + 40, yet adds nothing, because it is the first
  // tick after Init.
  EXPECT_EQ(c.Tick(), 1040u);
  EXPECT_EQ(c.GetTime(), 500);
  EXPECT_EQ(c.GetDelta(), 0);
  vc.clock().Advance(16);
  c.Tick();
  EXPECT_EQ(c.GetTime(), 516);
  EXPECT_EQ(c.GetDelta(), 16);
  vc.clock().Advance(5);
  EXPECT_EQ(c.GetTime(), 516);  // only ticks move it
}

TEST(Counter, PausedTimeIsLostNotCaughtUp) {
  platform::ScopedVirtualClock vc;
  VeskCounter c;
  c.Init(0);
  c.Tick();
  vc.clock().Advance(10);
  c.Tick();
  c.SetPaused(true);
  EXPECT_TRUE(c.IsPaused());
  vc.clock().Advance(1000);
  c.Tick();
  EXPECT_EQ(c.GetTime(), 10);
  EXPECT_EQ(c.GetDelta(), 0);
  c.SetPaused(false);
  vc.clock().Advance(7);
  c.Tick();
  // 10 ms before the pause plus 7 ms after it; the 1000 ms seen by the paused tick are dropped.
  EXPECT_EQ(c.GetTime(), 17);  // only the time since the previous tick
  EXPECT_EQ(c.GetDelta(), 7);

  c.SetPaused(true);
  c.Init(3);  // unpauses, and the next tick adds nothing
  EXPECT_FALSE(c.IsPaused());
  vc.clock().Advance(50);
  c.Tick();
  EXPECT_EQ(c.GetTime(), 3);
}

TEST(Counter, WrapsWithThePlatformTime) {
  platform::ScopedVirtualClock vc(0xFFFFFFF0u);
  VeskCounter c;
  c.Init(0x7FFFFFF0);
  c.Tick();
  vc.clock().Advance(0x20);
  c.Tick();
  EXPECT_EQ(c.GetDelta(), 0x20);
  // 0x7FFFFFF0 + 0x20 passes the top of int and reads back as a negative value.
  EXPECT_EQ(c.GetTime(), static_cast<int>(0x80000010u));  // the total wraps too
}

}  // namespace

namespace {

class TimeCounterTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    clock_ = new VeskCounter;
    clock_->Init(0);
    GetInterfaceMng()->RegisterInstance(SID_Counter, clock_);
    // This first tick makes the next Frame add its full length.
    clock_->Tick();
  }
  void TearDown() override {
    ReleaseInterfaceMng();
    platform::headless::ClearMessageBoxes();
  }
  // One frame of the given length.
  void Frame(std::uint32_t ms) {
    vc_.clock().Advance(ms);
    clock_->Tick();
  }
  platform::ScopedVirtualClock vc_{5000};
  VeskCounter* clock_ = nullptr;  // held by the registry
};

TEST_F(TimeCounterTest, FollowsTheClockFromItsSetValue) {
  Frame(30);
  VeskTimeCounter t;
  // Constructed after Frame(30), so those 30 ms are not counted.
  EXPECT_EQ(t.GetTime(), 0);
  t.Set(1000, 1);
  EXPECT_EQ(t.GetMark(), 1);
  vc_.clock().Advance(50);
  EXPECT_EQ(t.GetTime(), 1000);  // real time alone moves nothing
  clock_->Tick();
  // The 50 ms count only once the clock ticks: 1000 + 50.
  EXPECT_EQ(t.GetTime(), 1050);
  Frame(16);
  Frame(16);
  // 1050 + 16 + 16.
  EXPECT_EQ(t.GetTime(), 1082);
  t.Set(0, 0);
  EXPECT_EQ(t.GetTime(), 0);
  EXPECT_EQ(t.GetMark(), 0);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

TEST_F(TimeCounterTest, StandsStillWhileTheClockIsPaused) {
  VeskTimeCounter a, b;
  Frame(10);
  a.Set(0, 0);
  b.Set(0, 0);
  Frame(20);
  // Both were set after the same tick, so each counts only the 20 ms of the next frame.
  EXPECT_EQ(a.GetTime(), 20);
  clock_->SetPaused(true);
  Frame(500);
  Frame(500);
  EXPECT_EQ(a.GetTime(), 20);
  clock_->SetPaused(false);
  Frame(5);
  EXPECT_EQ(a.GetTime(), 25);
  EXPECT_EQ(b.GetTime(), a.GetTime());  // restarted in one frame: equal ever after
}

TEST_F(TimeCounterTest, WithoutAClockItWarnsAndKeepsItsValue) {
  // The registry's hold on the clock ends here, so the fixture's pointer must not be used again.
  GetInterfaceMng()->RegisterInstance(SID_Counter, nullptr);  // releases the clock
  clock_ = nullptr;
  VeskTimeCounter t;
  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, SJ("エラー"));
  EXPECT_EQ(boxes[0].text, SJ("VeskTimeCounter:ベースとなるカウンターがセットされていません"));
  t.Set(7, 2);
  vc_.clock().Advance(100);
  // With no base, the stopwatch keeps the value it was set to, however much real time passes.
  EXPECT_EQ(t.GetTime(), 7);
  EXPECT_EQ(t.GetMark(), 2);
}

}  // namespace

namespace {

TEST(Counter, MadeByClassId) {
  InstallCoreClasses();
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  {
    ref_ptr<IGCounter> c;
    // Goes through the maker that InstallCoreClasses filed; a newly made clock reads 0 and is not
    // paused.
    ASSERT_EQ(CreateByClassId(CLSID_VeskCounter, c), S_OK);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetTime(), 0);
    EXPECT_FALSE(c->IsPaused());
  }
  ReleaseInterfaceMng();
}

}  // namespace
