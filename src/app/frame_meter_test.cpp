#include "app/frame_meter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "test_support/scratch_dir.h"

namespace {

// Spends about ms of the thread's processor time.
void Work(double ms) {
  timespec start{}, now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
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
  EXPECT_EQ(frame, 3u);
  EXPECT_GE(ms, 20.0);
  EXPECT_LT(ms, 40.0);
  EXPECT_DOUBLE_EQ(meter.LargestMs(), ms);
}

TEST(FrameMeter, WritesNothingWithoutTheSwitch) {
  ::unsetenv("VESK_FRAME_CPU");
  FrameMeter meter;
  Work(1);
  meter.Step();
  meter.Step();
  EXPECT_EQ(meter.LargestMs(), 0.0);
}

}  // namespace
