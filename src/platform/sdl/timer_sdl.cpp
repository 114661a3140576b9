/*
 * Runs periodic callbacks without running them on SDL's timer thread. That thread only posts a
 * user event for the timer's slot, and Pump, when called, drains those events from SDL's queue and
 * calls the callbacks. On first use, Start initialises SDL's timer and event subsystems and
 * registers one event type shared by every timer. It then takes the lowest free of the 64 slots;
 * the slot index travels as the timer's param and comes back as the event's code. g_slots, through
 * atomics, is what both threads share; active_ and the ids belong to the calls of Start, Stop and
 * Pump.
 */
#include <SDL.h>

#include <atomic>
#include <map>

#include "platform/sdl/sdl_backend.h"
#include "platform/timer.h"

namespace platform::sdl {
namespace {

// Per-timer state the SDL timer thread touches lives in fixed slots that are never freed, so
// a callback racing with Stop never reads freed memory.
constexpr int kSlots = 64;
struct Slot {
  std::atomic<bool> queued{false};
  std::atomic<Uint32> event_type{0};
};
Slot g_slots[kSlots];

// Runs on SDL's timer thread. The queued flag keeps at most one event per slot waiting, so a slow
// Pump sees one tick rather than a backlog. If the push fails, the flag is cleared so the next
// tick tries again. Returning interval keeps the same period.
Uint32 SDLCALL OnSdlTimer(Uint32 interval, void* param) {
  const auto slot = static_cast<int>(reinterpret_cast<std::intptr_t>(param));
  if (!g_slots[slot].queued.exchange(true)) {
    SDL_Event e = {};
    e.type = g_slots[slot].event_type.load();
    e.user.code = slot;
    if (SDL_PushEvent(&e) != 1) g_slots[slot].queued = false;
  }
  return interval;
}

class SdlTimers final : public TimerService {
 public:
  unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) override {
    if (!ready_) {
      if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return 0;
      event_type_ = SDL_RegisterEvents(1);
      if (event_type_ == static_cast<Uint32>(-1)) return 0;
      ready_ = true;
    }
    int slot = 0;
    while (slot < kSlots && active_.count(slot)) ++slot;
    if (slot == kSlots) return 0;
    g_slots[slot].queued = false;
    g_slots[slot].event_type = event_type_;
    const SDL_TimerID sdl_id = SDL_AddTimer(period_ms ? period_ms : 1, &OnSdlTimer,
                                            reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)));
    // Every failure in Start returns 0, which is never a timer id: ids are pre-incremented from 0,
    // so the first is 1.
    if (sdl_id == 0) return 0;
    const unsigned id = ++last_id_;
    active_[slot] = {id, sdl_id, std::move(on_timer)};
    return id;
  }

  void Stop(unsigned id) override {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      if (it->second.id != id) continue;
      SDL_RemoveTimer(it->second.sdl_id);
      active_.erase(it);
      return;
    }
  }

  // Takes only our timer events out of SDL's queue; the window's events stay for its pump.
  void Pump() override {
    if (!ready_) return;
    SDL_Event events[16];
    int n;
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, event_type_, event_type_)) > 0) {
      for (int i = 0; i < n; ++i) {
        const int slot = events[i].user.code;
        if (slot < 0 || slot >= kSlots) continue;
        g_slots[slot].queued = false;
        auto it = active_.find(slot);
        if (it == active_.end()) continue;
        // Copied out before the call, so a callback that stops its own timer, erasing this entry,
        // does not destroy the function that is running.
        auto callback = it->second.on_timer;
        callback();
      }
    }
  }

 private:
  struct Active {
    unsigned id;
    SDL_TimerID sdl_id;
    std::function<void()> on_timer;
  };
  bool ready_ = false;
  Uint32 event_type_ = 0;
  unsigned last_id_ = 0;
  std::map<int, Active> active_;  // by slot
};

}  // namespace

TimerService& Timers() {
  static SdlTimers timers;
  return timers;
}

}  // namespace platform::sdl
