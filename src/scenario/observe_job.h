// The player's observer job: once per frame it turns the held keys and a waiting request into
// the skip mode, keeps the auto-play and skip-to-menu states consistent, applies the volume
// settings, follows a newly focused widget with the pointer and sets the pointer's hide delay.
// It never runs a request or a page itself.
#pragma once
#include <cstdint>
#include <string>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "scenario/frame_host.h"

class VeskScenario;

// The pointer's hide delay for a "mouse_hide" setting ("2sec", "5sec", "10sec", "disable": 0,
// never hide); -1 for any other value, which leaves the delay as it is.
std::int32_t CursorHideDelay(const std::string& value);

// Input actions the skip mode is read from.
inline constexpr std::uint32_t kActionAdvance = 0x10000010;
inline constexpr std::uint32_t kActionAdvanceAlt = 0x10000016;
inline constexpr std::uint32_t kActionFastSkip = 0x10000011;
inline constexpr std::uint32_t kActionSkip = 0x10000012;

class VeskScObserveJob : public VeskUnknown<IUnknown> {
 public:
  // host may be null: nothing is read from or driven through it then.
  VeskScObserveJob(VeskScenario* player, IGScFrameHost* host);

  // The per-frame pass.
  void Update();

  IGScFrameHost* Host() { return host_.GetRaw(); }

  // A settings level (clamped to -10 .. 0) as a volume in hundredths of a decibel: -50 v^2.
  static std::int32_t LevelToVolume(std::int32_t level);

 private:
  VeskScenario* player_;  // not counted: the player owns the job
  ref_ptr<IGScFrameHost> host_;
  const void* last_focus_ = nullptr;
};
