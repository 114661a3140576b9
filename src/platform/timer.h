// Periodic timers whose expiries reach the main thread: a timer that expires several times
// before it is delivered is delivered once (like a window timer), so nothing piles up while the
// main thread is busy. Timers expire on the time source (time_source.h), real or virtual; the
// callbacks run only inside Pump, which the owner's message pump calls, and a backend's wait for
// messages ends at the next expiry, so no thread is needed to wake the main one.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

namespace platform {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // A timer every period_ms (at least 1); returns its id, 0 when none can be started.
  virtual unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) = 0;
  // No call of its callback follows, even for an expiry already due.
  virtual void Stop(unsigned id) = 0;
  // Calls, on the calling thread, each timer that expired since its last call, once.
  virtual void Pump() = 0;
  // The time (NowMs) of the next expiry, for a wait to end on; false when no timer runs.
  virtual bool NextDue(std::uint32_t*) { return false; }
};

// Timers due when NowMs has reached them; each keeps its phase however late it is pumped.
class ClockTimers final : public TimerService {
 public:
  unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) override;
  void Stop(unsigned id) override;
  void Pump() override;
  bool NextDue(std::uint32_t* due) override;

 private:
  struct Timer {
    std::uint32_t period;
    std::uint32_t due;
    std::function<void()> on_timer;
  };
  unsigned last_id_ = 0;
  std::map<unsigned, Timer> timers_;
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
