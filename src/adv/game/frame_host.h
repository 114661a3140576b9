// The running game's side of the scenario player's frame host: the player's observer job and
// other jobs on the application's root job, its key bindings and key states through the input
// service, the music and sound-effect volumes, the scene fader, the frame step and the display
// mode of the application. Filed under SID_ScFrameHost before the player is initialised.
#pragma once
#include <map>

#include "app/app.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "scenario/frame_host.h"

class AvgFrameHost : public VeskUnknown<IGScFrameHost> {
 public:
  // The application outlives the host and is not held.
  explicit AvgFrameHost(VeskApp* app) : app_(app) {}
  ~AvgFrameHost() override;

  HRESULT AttachObserver(VeskScObserveJob* job) override;
  HRESULT DetachObserver(VeskScObserveJob* job) override;
  // The widget holding the focus on the application's root job: while the pointer rests on a
  // toolbar button, its click is no click on the page.
  const void* GetFocusJob() override;
  bool HasInput() override;
  std::uint32_t GetKeyState(std::uint32_t action) override;
  // The sound device's master volume, which every sound it plays (music, effects, voices)
  // applies; nothing without a device.
  void SetMasterVolume(std::int32_t volume) override;
  void SetMusicVolume(std::int32_t volume) override;
  void SetSeVolume(std::int32_t volume) override;
  bool IsFadeRunning() override;
  bool IsAppActive() override { return app_->IsActive(); }
  bool GetPointerFollow(const void*, ScFocusGeometry*) override { return false; }
  void MovePointer(std::int32_t, std::int32_t) override {}
  void SetCursorHideDelay(std::int32_t) override {}
  void StepFrame() override { app_->Frame(); }
  // The display's mode as last asked for (the change itself comes with the next frame).
  bool GetDisplayMode(std::int32_t& width, std::int32_t& height, std::int32_t& depth, bool& full_screen) override;
  // A window asked for with depth 0 keeps the display's depth.
  void SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t depth, bool full_screen) override;
  void SetTimerPeriods(std::int32_t active, std::int32_t inactive) override { app_->SetTimerPeriods(active, inactive); }
  void RemoveBinding(std::uint32_t action) override;
  void SetRepeat(std::uint32_t action, bool repeat) override;
  void AddKey(std::uint32_t action, std::int32_t key) override;
  HRESULT AttachJob(VeskJob* job, std::int32_t order) override;
  HRESULT DetachJob(VeskJob* job) override;
  void StopMusic() override;
  void WaitTime(std::int32_t ms) override;
  bool IsAnyKeyDown() override;
  bool IsAnyKeyPressed() override;

 private:
  VeskApp* app_;
  std::map<VeskScObserveJob*, ref_ptr<VeskJob>> observers_;
};
