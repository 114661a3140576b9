/*
 * Timers returns the same ClockTimers to every caller, built on first use.
 */
#include "platform/timer.h"

namespace platform::headless {

TimerService& Timers() {
  static ClockTimers timers;
  return timers;
}

}  // namespace platform::headless
