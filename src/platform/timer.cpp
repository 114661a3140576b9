/*
 * Runs periodic timers against NowMs and picks which timer service the engine uses. ClockTimers
 * keeps its timers in a map ordered by id. Pump first collects the due ids and moves each due time
 * on, then calls the callbacks, so a callback may start or stop timers without disturbing the
 * walk. Timers() returns an installed service, else the backend's.
 */
#include "platform/timer.h"

#include <vector>

#include "platform/backend.h"
#include "platform/time_source.h"

namespace platform {
namespace {
TimerService* g_installed = nullptr;
}

unsigned ClockTimers::Start(std::uint32_t period_ms, std::function<void()> on_timer) {
  const unsigned id = ++last_id_;
  const std::uint32_t period = period_ms ? period_ms : 1;
  timers_[id] = {period, NowMs() + period, std::move(on_timer)};
  return id;
}

void ClockTimers::Stop(unsigned id) { timers_.erase(id); }

void ClockTimers::Pump() {
  const std::uint32_t now = NowMs();
  std::vector<unsigned> due;
  for (auto& [id, t] : timers_) {
    // A signed difference copes with wrapping: with now 0x10 and due 0xFFFFFFF0, the difference is
    // 0x20, so the timer is due.
    if (static_cast<std::int32_t>(now - t.due) < 0) continue;
    // One delivery however many periods passed; the next keeps the timer's phase.
    t.due += ((now - t.due) / t.period + 1) * t.period;
    due.push_back(id);
  }
  for (unsigned id : due) {
    auto it = timers_.find(id);  // an earlier callback may have stopped it
    if (it != timers_.end()) {
      // The callback is copied because it may Stop its own timer, which erases the std::function
      // it would be running from.
      auto callback = it->second.on_timer;
      callback();
    }
  }
}

bool ClockTimers::NextDue(std::uint32_t* due) {
  bool any = false;
  for (const auto& [id, t] : timers_) {
    if (!any || static_cast<std::int32_t>(t.due - *due) < 0) *due = t.due;
    any = true;
  }
  return any;
}

TimerService& Timers() {
  if (g_installed) return *g_installed;
  return GetBackend().Timers();
}

TimerService* SetTimerService(TimerService* service) {
  TimerService* previous = g_installed;
  g_installed = service;
  return previous;
}

}  // namespace platform
