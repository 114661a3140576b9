// The director's job that ramps the music manager's scene volume from one value to another over
// a time, linearly, one step a frame: a page whose music goes on with another volume ramps to
// it; a new track sets its volume at once (a ramp of 0 ms).
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/job.h"

class VeskScMusicMng : public VeskJob {
 public:
  // The clock's mark: 1 while a ramp runs.
  static constexpr int kRamping = 1;

  // Restarts from `from`, whatever volume a running ramp had reached. Returns 0.
  HRESULT StartRamp(std::int32_t from, std::int32_t to, std::int32_t ms);
  // Ends the ramp with the scene volume at its target now: the music manager's result (0
  // without one).
  HRESULT Finish();
  bool IsRamping() const { return clock_.GetMark() == kRamping; }
  void Update() override;

 private:
  VeskTimeCounter clock_;
  std::int32_t from_ = 0;
  std::int32_t to_ = 0;
  std::int32_t ms_ = 0;
};
