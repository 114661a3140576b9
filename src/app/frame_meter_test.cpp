/*
 * Checks FrameMeter against real thread CPU time burnt by Work. The tests set the environment only
 * around construction, because the meter reads it there. They then read the written file back: the
 * first test keeps one frame, the second keeps two frames under a virtual clock, and the third
 * runs with the switch off.
 */
#include "app/frame_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "platform/time_source.h"
#include "test_support/scratch_dir.h"

namespace {

// Spends about ms of the thread's processor time.
void Work(double ms) {
  // Loops until the thread's own CPU clock has moved by ms, so the spent time is real processor
  // time rather than waiting.
  timespec start{}, now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  // volatile makes each addition a real store, so the loop cannot be removed.
  volatile unsigned sink = 0;
  do {
    for (int i = 0; i < 1000; ++i) sink = sink + static_cast<unsigned>(i);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_nsec - start.tv_nsec) / 1e6 < ms);
}

TEST(FrameMeter, WritesTheBusiestStepAndItsNumber) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  const std::string file = dir.Dir() + "/frames.txt";
  ::setenv("VESK_FRAME_CPU", file.c_str(), 1);
  FrameMeter meter;
  ::unsetenv("VESK_FRAME_CPU");
  // This 40 ms falls before the first step, so a result under 40 proves it was left out.
  Work(40);  // the start-up before the first step does not count
  meter.Step();
  meter.Step();
  Work(20);
  meter.Step();  // the third step ends the busy one
  meter.Step();
  const std::string text = platform::FileText(file);
  double ms = 0;
  unsigned long long frame = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%lf %llu", &ms, &frame), 2) << text;
  // Steps are counted from 1, and the busy frame is numbered by the step that ends it, here the
  // third.
  EXPECT_EQ(frame, 3u);
  EXPECT_GE(ms, 20.0);
  EXPECT_LT(ms, 40.0);
  EXPECT_DOUBLE_EQ(meter.LargestMs(), ms);
}

TEST(FrameMeter, KeepsTheBusiestFramesWithTheirClockTimeBusiestFirst) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  // The virtual clock starts at 1000 and moves only by Advance, so the clock times below are
  // exact.
  platform::ScopedVirtualClock clock(1000);
  const std::string file = dir.Dir() + "/frames.txt";
  ::setenv("VESK_FRAME_CPU", file.c_str(), 1);
  ::setenv("VESK_FRAME_CPU_TOP", "2", 1);
  FrameMeter meter;
  ::unsetenv("VESK_FRAME_CPU");
  ::unsetenv("VESK_FRAME_CPU_TOP");
  // The frames that steps 2 to 5 end start at 1000, 1010, 1020 and 1030 and spend 12, 0, 30 and 3 ms.
  const double work[] = {12, 0, 30, 3};
  meter.Step();
  for (double ms : work) {
    Work(ms);
    clock.clock().Advance(10);
    meter.Step();
  }
  const std::string text = platform::FileText(file);
  double ms[2] = {};
  unsigned long long frame[2] = {};
  unsigned long at[2] = {};
  ASSERT_EQ(std::sscanf(text.c_str(), "%lf %llu %lu\n%lf %llu %lu", &ms[0], &frame[0], &at[0], &ms[1], &frame[1], &at[1]), 6)
      << text;
  // With two kept, the 30 ms frame (step 4, started at 1020) leads and the 12 ms one (step 2, at
  // 1000) follows; the 3 ms frame of step 5 cannot enter, since 3 < 12.
  EXPECT_EQ(frame[0], 4u);
  EXPECT_EQ(at[0], 1020u);
  EXPECT_GE(ms[0], 30.0);
  EXPECT_EQ(frame[1], 2u);
  EXPECT_EQ(at[1], 1000u);
  EXPECT_GE(ms[1], 12.0);
  EXPECT_LT(ms[1], 30.0);
  // Exactly two lines, because the list never grows past VESK_FRAME_CPU_TOP.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(FrameMeter, WritesNothingWithoutTheSwitch) {
  ::unsetenv("VESK_FRAME_CPU");
  FrameMeter meter;
  Work(1);
  meter.Step();
  meter.Step();
  // Without the variable the work is never measured.
  EXPECT_EQ(meter.LargestMs(), 0.0);
}

}  // namespace
