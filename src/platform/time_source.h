// The engine's millisecond time source: monotonic, as a wrapping 32-bit value. Tests install a
// virtual clock that moves only when told to or when the engine sleeps through it, so no test
// ever really waits.
#pragma once
#include <cstdint>

namespace platform {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual std::uint32_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Steady clock of the machine; real sleeps.
class RealTimeSource final : public TimeSource {
 public:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

// Starts at the given value; sleeping advances it.
class VirtualClock final : public TimeSource {
 public:
  explicit VirtualClock(std::uint32_t start = 0) : now_(start) {}
  std::uint32_t NowMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  void Advance(std::uint32_t ms) { now_ += ms; }
  void Set(std::uint32_t ms) { now_ = ms; }

 private:
  std::uint32_t now_;
};

// The current source (the real one unless a test installed another).
TimeSource& Time();
// Installs a source (not owned; null restores the real one). Returns the previous one.
TimeSource* SetTimeSource(TimeSource* source);

inline std::uint32_t NowMs() { return Time().NowMs(); }
inline void SleepMs(std::uint32_t ms) { Time().SleepMs(ms); }

// Installs a virtual clock for the life of a scope.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(std::uint32_t start = 0) : clock_(start), previous_(SetTimeSource(&clock_)) {}
  ~ScopedVirtualClock() { SetTimeSource(previous_); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
  VirtualClock& clock() { return clock_; }

 private:
  VirtualClock clock_;
  TimeSource* previous_;
};

}  // namespace platform
