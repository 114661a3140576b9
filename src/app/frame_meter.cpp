#include "app/frame_meter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/files.h"

namespace {

std::uint64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

}  // namespace

FrameMeter::FrameMeter() {
  if (const char* file = std::getenv("VESK_FRAME_CPU")) file_ = file;
}

void FrameMeter::Step() {
  if (file_.empty()) return;
  const std::uint64_t now = ThreadCpuMicros();
  // The first step follows the start-up, which is measured as a whole elsewhere.
  if (frame_++ > 0) {
    const double ms = static_cast<double>(now - lastMicros_) / 1000.0;
    if (ms > largest_) {
      largest_ = ms;
      char line[64];
      const int n = std::snprintf(line, sizeof line, "%.3f %llu\n", ms, static_cast<unsigned long long>(frame_));
      platform::WriteFileAtomically(file_, line, static_cast<std::size_t>(n));
      // Writing the file is not the game's work.
      lastMicros_ = ThreadCpuMicros();
      return;
    }
  }
  lastMicros_ = now;
}
