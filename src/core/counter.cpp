/*
 * Implements the engine clock and the stopwatch that follows it, plus the record of the next timed
 * change. The clock adds platform milliseconds at each Tick and records the platform time it read.
 * NoteChangeIn measures due times from that recorded time. The stopwatch reads the clock filed
 * under SID_Counter and adds only the clock's advance between its own reads. TakeNextChange hands
 * the earliest due time to the caller and clears it. All sums and differences are done in unsigned
 * 32-bit arithmetic, so they stay right when the platform time wraps.
 */
#include "core/counter.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "platform/time_source.h"

namespace {
// Main thread only, like every job that notes a change.
bool g_changeNoted = false;
// Read only while g_changeNoted is set; it holds the earliest due time noted since the last
// TakeNextChange.
std::uint32_t g_nextChange = 0;
std::uint32_t g_lastTick = 0;  // platform time of the latest clock tick
// False until the first Tick; until then NoteChangeIn counts from the current platform time
// instead.
bool g_ticked = false;

// Engine time wraps like the platform time it comes from.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  // Unsigned addition avoids signed overflow: for example, 0x7FFFFFF0 + 0x20 gives 0x80000010,
  // which reads back as a negative int.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

HRESULT VeskCounter::Init(int start) {
  total_ = start;
  first_tick_ = true;
  delta_ = 0;
  paused_ = false;
  return S_OK;
}

unsigned VeskCounter::Tick() {
  std::uint32_t now = platform::NowMs();
  if (first_tick_) {
    delta_ = 0;
    first_tick_ = false;
  } else {
    // Unsigned subtraction keeps the step right across the platform wrap: last 0xFFFFFFF0 and now
    // 0x10 give 0x20.
    delta_ = static_cast<std::int32_t>(now - last_);
  }
  // Zeroed after the difference is taken, so that last_ still moves to now below and the paused
  // span is never added later.
  if (paused_) delta_ = 0;
  total_ = WrapAdd(total_, delta_);
  last_ = now;
  g_lastTick = now;
  g_ticked = true;
  return now;
}

VeskTimeCounter::VeskTimeCounter() {
  IUnknown* clock = nullptr;
  IGInterfaceMng* mng = GetInterfaceMng();
  if (mng && SUCCEEDED(mng->GetInstance(SID_Counter, &clock)) && clock) {
    base_ = static_cast<IGCounter*>(clock);
    clock->Release();
  }
  if (!base_) {
    g_WarningBox.Printf("%s", SJ("VeskTimeCounter:ベースとなるカウンターがセットされていません"));
    return;
  }
  // Starting from the clock's current reading leaves out all engine time that passed before
  // construction.
  last_ = base_->GetTime();
}

void VeskTimeCounter::Set(int value, int mark) {
  mark_ = mark;
  value_ = value;
  if (base_) last_ = base_->GetTime();
}

// The target value minus the current reading gives the remaining milliseconds: a reading of 1000
// and a value of 1250 note a change 250 ms ahead.
void VeskTimeCounter::NoteChangeAt(int value) { NoteChangeIn(WrapSub(value, GetTime())); }

void NoteChangeIn(int ms) {
  const std::uint32_t from = g_ticked ? g_lastTick : platform::NowMs();
  // A negative ms is clamped to 0, so a due time never lies before the base time.
  const std::uint32_t due = from + static_cast<std::uint32_t>(std::max(ms, 0));
  // The signed view of the difference keeps the earlier of two due times even across a wrap; with
  // no note pending, the new due time is taken as it is.
  if (!g_changeNoted || static_cast<std::int32_t>(due - g_nextChange) < 0) g_nextChange = due;
  g_changeNoted = true;
}

bool TakeNextChange(std::uint32_t* due) {
  const bool noted = g_changeNoted;
  if (noted && due) *due = g_nextChange;
  g_changeNoted = false;
  return noted;
}

int VeskTimeCounter::GetTime() {
  if (!base_) return value_;
  std::int32_t now = base_->GetTime();
  // The clock's reading changes only at a tick, so repeated reads within one frame add nothing.
  if (now != last_) {
    value_ = WrapAdd(value_, WrapSub(now, last_));
    last_ = now;
  }
  return value_;
}
