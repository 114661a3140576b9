// The busiest frames of a run, for measuring: with VESK_FRAME_CPU=file, the processor time the
// main thread spends from one frame step to the next (the step itself and the work the game does
// before its next one: staging a page, loading its pictures) is taken for every frame, and the
// busiest is written to the file as "<ms> <frame number> <clock ms>" (the clock's time at the
// start of that frame, which on the virtual clock places it in an input script). With
// VESK_FRAME_CPU_TOP=n the file holds the n busiest frames, busiest first, one a line. The file
// is rewritten whenever that list changes, so it holds whatever way the run ends. Waits cost no
// processor time, so this is the program's own work whether it runs in a window or headless on
// the virtual clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FrameMeter {
 public:
  FrameMeter();  // reads VESK_FRAME_CPU and VESK_FRAME_CPU_TOP
  // Called at the start of every frame step.
  void Step();
  double LargestMs() const { return top_.empty() ? 0.0 : top_.front().ms; }

 private:
  struct Busy {
    double ms;
    std::uint64_t frame;
    std::uint32_t clockMs;
  };
  void Write() const;

  std::string file_;
  std::size_t keep_ = 1;
  std::uint64_t frame_ = 0;
  std::uint64_t lastMicros_ = 0;
  std::uint32_t lastClockMs_ = 0;
  std::vector<Busy> top_;  // busiest first
};
