// The busiest frame of a run, for measuring: with VESK_FRAME_CPU=file, the processor time the
// main thread spends from one frame step to the next (the step itself and the work the game does
// before its next one: staging a page, loading its pictures) is taken for every frame, and each
// new largest is written to the file as "<ms> <frame number>". Waits cost no processor time, so
// this is the program's own work whether it runs in a window or headless on the virtual clock.
#pragma once
#include <cstdint>
#include <string>

class FrameMeter {
 public:
  FrameMeter();  // reads VESK_FRAME_CPU
  // Called at the start of every frame step.
  void Step();
  double LargestMs() const { return largest_; }

 private:
  std::string file_;
  std::uint64_t frame_ = 0;
  std::uint64_t lastMicros_ = 0;
  double largest_ = 0;
};
