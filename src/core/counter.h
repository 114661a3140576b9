// Engine time: milliseconds of one clock service, ticked once per frame, whose pause stops all
// engine time; and the restartable stopwatch that follows it.
#pragma once
#include <cstdint>

#include "core/object.h"

struct IGCounter : IUnknown {
  // total = start; the next Tick adds nothing; not paused. Returns 0.
  virtual HRESULT Init(int start) = 0;
  // Milliseconds of engine time; the same value between two ticks.
  virtual int GetTime() = 0;
  // Milliseconds the last Tick added.
  virtual int GetDelta() = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual bool IsPaused() = 0;
  // Adds the platform time passed since the previous Tick (nothing on the first Tick after Init,
  // nothing while paused: that time is lost, not caught up). Returns the platform time read.
  virtual unsigned Tick() = 0;
};

// The clock over platform::NowMs(); class CLSID_VeskCounter, filed under SID_Counter while the
// application runs. Totals wrap at 32 bits.
class VeskCounter : public VeskUnknown<IGCounter> {
 public:
  HRESULT Init(int start) override;
  int GetTime() override { return total_; }
  int GetDelta() override { return delta_; }
  void SetPaused(bool paused) override { paused_ = paused; }
  bool IsPaused() override { return paused_; }
  unsigned Tick() override;

 private:
  bool first_tick_ = true;
  std::int32_t total_ = 0;
  std::int32_t delta_ = 0;
  bool paused_ = false;
  std::uint32_t last_ = 0;
};

// A stopwatch embedded by value in its owners. It advances only when the clock filed under
// SID_Counter is ticked, by exactly the clock's advance, and stands still while the clock is
// paused. Construct it only while the clock is filed: without a clock it shows a warning box
// and stays at its value.
class VeskTimeCounter : public VeskObject {
 public:
  VeskTimeCounter();
  // Stores the value and the owner's mark and starts following the clock from now; Set(0, 0)
  // restarts from zero.
  void Set(int value, int mark);
  int GetTime();
  // The owner's picture or sound next changes when GetTime() reaches value: see NoteChangeIn.
  void NoteChangeAt(int value);
  // The word the owner stored with Set; the counter never looks at it.
  int GetMark() const { return mark_; }

 private:
  std::int32_t mark_ = 0;
  std::int32_t value_ = 0;
  std::int32_t last_ = 0;
  IGCounter* base_ = nullptr;  // no reference: the clock outlives every counter
};

// Timed changes a still screen waits for. The frame loop backs off while frames draw nothing; a
// job whose output next changes at a known time says so here, and the loop wakes by then rather
// than late. ms counts engine time from the clock's last tick; 0 or less means the next frame.
void NoteChangeIn(int ms);
// The platform time (platform::NowMs) of the earliest change noted since the last call, which
// forgets it; false when none was noted.
bool TakeNextChange(std::uint32_t* due);
