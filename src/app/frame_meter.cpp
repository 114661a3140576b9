/*
 * Measures the main thread's processor time between consecutive frame steps and keeps the busiest
 * frames when VESK_FRAME_CPU names a file. The constructor reads both variables once, each Step
 * closes the previous frame, and the list sorted busiest first is rewritten to the file every time
 * it changes.
 */
#include "app/frame_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/files.h"
#include "platform/time_source.h"

namespace {

// Thread CPU time in microseconds, for example 2 s and 500000 ns gives 2000500; time the thread
// spends waiting adds nothing.
std::uint64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

}  // namespace

FrameMeter::FrameMeter() {
  if (const char* file = std::getenv("VESK_FRAME_CPU")) file_ = file;
  // The count is at least 1, so "0", a negative number or non-digits (atoi gives 0) keep a single
  // frame.
  if (const char* top = std::getenv("VESK_FRAME_CPU_TOP")) keep_ = static_cast<std::size_t>(std::max(std::atoi(top), 1));
}

void FrameMeter::Step() {
  // With no file, nothing is measured and top_ stays empty, so LargestMs gives 0.
  if (file_.empty()) return;
  const std::uint64_t now = ThreadCpuMicros();
  const std::uint32_t clockMs = platform::NowMs();
  // The first step follows the start-up, which is measured as a whole elsewhere.
  if (frame_++ > 0) {
    const double ms = static_cast<double>(now - lastMicros_) / 1000.0;
    // back() is read only when the list holds keep_ (at least 1) entries; a frame that ties the
    // smallest kept one is not added.
    if (top_.size() < keep_ || ms > top_.back().ms) {
      const Busy busy{ms, frame_, lastClockMs_};
      // upper_bound under ">" keeps the order descending and puts a tie after the earlier frames.
      top_.insert(std::upper_bound(top_.begin(), top_.end(), busy, [](const Busy& a, const Busy& b) { return a.ms > b.ms; }),
                  busy);
      if (top_.size() > keep_) top_.pop_back();
      Write();
      // Writing the file is not the game's work.
      lastMicros_ = ThreadCpuMicros();
      lastClockMs_ = clockMs;
      return;
    }
  }
  lastMicros_ = now;
  lastClockMs_ = clockMs;
}

void FrameMeter::Write() const {
  std::string text;
  for (const Busy& busy : top_) {
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%.3f %llu %lu\n", busy.ms, static_cast<unsigned long long>(busy.frame),
                                static_cast<unsigned long>(busy.clockMs));
    text.append(line, static_cast<std::size_t>(n));
  }
  platform::WriteFileAtomically(file_, text.data(), text.size());
}
