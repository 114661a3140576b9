// For tests: the engine clock (SID_Counter) on a virtual clock that moves only when told.
// Install after the registry exists and before making anything that reads the clock.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/instance_mng.h"
#include "platform/time_source.h"

class VirtualEngineClock {
 public:
  explicit VirtualEngineClock(std::uint32_t start) : start_(start), virtual_(start) {}

  void Install() {
    counter_ = new VeskCounter;
    counter_->Init(1000);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, counter_);
    counter_->Tick();
  }
  // Engine time t ms after the start (one tick).
  void At(std::int32_t t) {
    virtual_.clock().Set(start_ + static_cast<std::uint32_t>(t));
    counter_->Tick();
  }

 private:
  std::uint32_t start_;
  platform::ScopedVirtualClock virtual_;
  VeskCounter* counter_ = nullptr;  // held by the registry
};
