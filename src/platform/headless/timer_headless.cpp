#include <map>
#include <vector>

#include "platform/time_source.h"
#include "platform/timer.h"

namespace platform::headless {
namespace {

class VirtualTimers final : public TimerService {
 public:
  unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) override {
    const unsigned id = ++last_id_;
    const std::uint32_t period = period_ms ? period_ms : 1;
    timers_[id] = {period, NowMs() + period, std::move(on_timer)};
    return id;
  }
  void Stop(unsigned id) override { timers_.erase(id); }
  void Pump() override {
    const std::uint32_t now = NowMs();
    std::vector<unsigned> due;
    for (auto& [id, t] : timers_) {
      if (static_cast<std::int32_t>(now - t.due) < 0) continue;
      // One delivery however many periods passed; the next keeps the timer's phase.
      t.due += ((now - t.due) / t.period + 1) * t.period;
      due.push_back(id);
    }
    for (unsigned id : due) {
      auto it = timers_.find(id);  // an earlier callback may have stopped it
      if (it != timers_.end()) {
        auto callback = it->second.on_timer;
        callback();
      }
    }
  }

 private:
  struct Timer {
    std::uint32_t period;
    std::uint32_t due;
    std::function<void()> on_timer;
  };
  unsigned last_id_ = 0;
  std::map<unsigned, Timer> timers_;
};

}  // namespace

TimerService& Timers() {
  static VirtualTimers timers;
  return timers;
}

}  // namespace platform::headless
