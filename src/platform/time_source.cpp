/*
 * Implements the real clock and the process-wide current time source: g_current points at the real
 * source until SetTimeSource installs another, and Time() returns whichever is current.
 */
#include "platform/time_source.h"

#include <chrono>
#include <thread>

namespace platform {

std::uint32_t RealTimeSource::NowMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

void RealTimeSource::SleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
RealTimeSource g_real;
TimeSource* g_current = &g_real;
}  // namespace

TimeSource& Time() { return *g_current; }

TimeSource* SetTimeSource(TimeSource* source) {
  // The real source is reported as null, so passing the result back to SetTimeSource restores the
  // real one.
  TimeSource* previous = g_current == &g_real ? nullptr : g_current;
  g_current = source ? source : &g_real;
  return previous;
}

}  // namespace platform
