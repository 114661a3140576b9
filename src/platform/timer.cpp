#include "platform/timer.h"

#include "platform/backend.h"

namespace platform {
namespace {
TimerService* g_installed = nullptr;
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
