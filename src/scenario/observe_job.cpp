/*
 * Runs the observer job's per-frame pass. The skip mode is worked out from the host's keys, the
 * player's waiting request and the skip-to-menu state, and written into the player. The volume,
 * pointer-follow and cursor-hide settings of the global database are then pushed to the host.
 * last_focus_ carries the focused job from frame to frame, so the pointer moves only on a change
 * of focus. Without a system database nothing happens; without a host or a global database only
 * the mode and the database states are updated.
 */
#include "scenario/observe_job.h"

#include <algorithm>
#include <cstring>

#include "scenario/db_read.h"
#include "scenario/scenario.h"

VeskScObserveJob::VeskScObserveJob(VeskScenario* player, IGScFrameHost* host)
    : player_(player), host_(host) {}

std::int32_t VeskScObserveJob::LevelToVolume(std::int32_t level) {
  // Example: level -3 gives -50 * 9 = -450; 0 gives 0; -10 or below gives -5000; a positive level
  // clamps to 0.
  const std::int32_t v = std::clamp(level, -10, 0);
  return -50 * v * v;
}

void VeskScObserveJob::Update() {
  IGCDBNode* system = player_->GetSystemDB();
  if (!system) return;
  IGScFrameHost* host = host_.GetRaw();
  const void* focus = host ? host->GetFocusJob() : nullptr;

  std::int32_t mode = 0;
  // While a request is being processed, auto play and skip-to-menu are switched off and the mode
  // stays 0.
  if (player_->IsProcessingRequest()) {
    system->GetLong("avg/auto_play/state")->Set(0);
    system->GetLong("avg/skip_to_menu/state")->Set(0);
  } else {
    if (host && !focus && host->HasInput()) {
      // Later checks overwrite earlier ones, so skip beats fast skip, which beats advance.
      if ((host->GetKeyState(kActionAdvance) & 0x1) || (host->GetKeyState(kActionAdvanceAlt) & 0x1)) mode = 1;
      if (host->GetKeyState(kActionFastSkip) & 0x100) mode = 2;
      if (host->GetKeyState(kActionSkip) & 0x100) mode = 3;
    }
    // A waiting request counts as held skip, and it, like any key mode, cancels a running
    // skip-to-menu.
    if (player_->GetPendingRequest()) {
      mode = 3;
      system->GetLong("avg/skip_to_menu/state")->Set(0);
    } else if (mode > 0) {
      system->GetLong("avg/skip_to_menu/state")->Set(0);
    }
    // With skip-to-menu disabled its state is forced to 0; when enabled and still set, mode 5
    // overrides everything above.
    if (ReadDbLong(system, "avg/skip_to_menu/enable") == 0) {
      system->GetLong("avg/skip_to_menu/state")->Set(0);
    } else if (ReadDbLong(system, "avg/skip_to_menu/state") != 0) {
      mode = 5;
    }
  }
  player_->skip_mode_ = mode;

  // Auto play stops when it is disabled or when the skip-to-menu state is exactly 1.
  if (ReadDbLong(system, "avg/auto_play/enable") == 0 || ReadDbLong(system, "avg/skip_to_menu/state") == 1)
    system->GetLong("avg/auto_play/state")->Set(0);

  IGCDBNode* global = player_->GetGlobalDB();
  if (!host || !global) {
    // The focus is still recorded, so a later frame does not treat the focus seen now as newly
    // gained.
    last_focus_ = focus;
    return;
  }
  // Mute gives -10000 whatever the master level is.
  host->SetMasterVolume(ReadDbLong(global, "/config/volume/mute") != 0
                            ? -10000
                            : LevelToVolume(ReadDbLong(global, "/config/volume/master")));
  host->SetMusicVolume(LevelToVolume(ReadDbLong(global, "/config/volume/bgm")));
  host->SetSeVolume(LevelToVolume(ReadDbLong(global, "/config/volume/se")));

  ScFocusGeometry g;
  if (ReadDbString(global, "/config/screen/mouse_move") == "enable" && !host->IsFadeRunning() &&
      host->IsAppActive() && focus && focus != last_focus_ && host->GetPointerFollow(focus, &g)) {
    std::int32_t x, y;
    // A transformed widget is followed to the mean of its four corners.
    if (g.transformed) {
      float sx = 0, sy = 0;
      for (const auto& corner : g.corners) {
        sx += corner[0];
        sy += corner[1];
      }
      x = static_cast<std::int32_t>(sx / 4);
      y = static_cast<std::int32_t>(sy / 4);
    } else {
      // Example: left 100, width 51 gives x = 100 + 25 = 125, with integer halving.
      x = g.left + g.width / 2;
      y = g.top + g.height / 2;
    }
    host->MovePointer(x, y);
  }
  last_focus_ = focus;

  // -1, an unknown setting, leaves the host's delay untouched.
  const std::int32_t delay = CursorHideDelay(ReadDbString(global, "/config/screen/mouse_hide"));
  if (delay >= 0) host->SetCursorHideDelay(delay);
}

// Values are compared exactly, so case and spacing must match.
std::int32_t CursorHideDelay(const std::string& value) {
  if (value == "2sec") return 2000;
  if (value == "5sec") return 5000;
  if (value == "10sec") return 10000;
  if (value == "disable") return 0;
  return -1;
}
