// Periodic timers whose expiries reach the main thread as messages: a timer that expires
// several times before its message is delivered is delivered once (like a window timer), so
// nothing piles up while the main thread is busy. On SDL2 a timer thread pushes one event per
// timer into SDL's queue until it is delivered; headless, timers expire on the virtual clock.
// Either way the callbacks run only inside Pump, which the owner's message pump calls.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // A timer every period_ms (at least 1); returns its id, 0 when none can be started.
  virtual unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) = 0;
  // No call of its callback follows, even for an expiry already queued.
  virtual void Stop(unsigned id) = 0;
  // Calls, on the calling thread, each timer that expired since its last call, once.
  virtual void Pump() = 0;
};

// The current backend's service (backend.h), or the one a test installed.
TimerService& Timers();
// Installs a service (not owned; null restores the backend's); returns the previous one.
TimerService* SetTimerService(TimerService* service);

namespace headless {
// Expiries by the virtual clock (time_source.h): due when NowMs has reached them.
TimerService& Timers();
}  // namespace headless

}  // namespace platform
