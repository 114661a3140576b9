// What the player's observer job reads and drives once per frame: the keyboard focus and key
// states, the sound volumes, the scene fader, the application's activity and the mouse pointer.
// Those services live in folders the scenario folder may not name, so the program files an
// implementation of this interface in the root registry under SID_ScFrameHost; the player
// looks it up at Initialize. Without one the observer job still computes the skip mode, with
// no focus, no keys and nothing to drive.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "core/ref_ptr.h"

class VeskJob;
class VeskScObserveJob;

inline constexpr GUID SID_ScFrameHost = MakeGuid("{6A1E3F52-93B4-4C0D-8E57-2B8D41C7A9E0}");

// Where the focused widget lies, from its draw state.
struct ScFocusGeometry {
  bool transformed = false;
  float corners[4][2] = {};  // the transformed quad, used when transformed
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A text sprite on the root job that the player's tools write their progress into; it leaves
// the screen when the last reference goes.
struct IGScTextPanel : IUnknown {
  // Appends Shift-JIS text; "\n" starts a new line.
  virtual void AddText(const char* sjis) = 0;
};

struct IGScFrameHost : IUnknown {
  // Runs job->Update() once per frame, as a child of the root job at order 0, until detached.
  virtual HRESULT AttachObserver(VeskScObserveJob* job) = 0;
  virtual HRESULT DetachObserver(VeskScObserveJob* job) = 0;
  // The job holding the keyboard focus (compared by identity only), or null.
  virtual const void* GetFocusJob() = 0;
  // Whether the keyboard input service exists.
  virtual bool HasInput() = 0;
  // State bits of an input action: 0x1 pressed this frame, 0x100 held.
  virtual std::uint32_t GetKeyState(std::uint32_t action) = 0;
  // Volumes in hundredths of a decibel, -10000 silent.
  virtual void SetMasterVolume(std::int32_t volume) = 0;
  virtual void SetMusicVolume(std::int32_t volume) = 0;
  virtual void SetSeVolume(std::int32_t volume) = 0;
  virtual bool IsFadeRunning() = 0;
  virtual bool IsAppActive() = 0;
  // False when the focused widget's pointer-follow hook answers 0; else its geometry.
  virtual bool GetPointerFollow(const void* focus, ScFocusGeometry* out) = 0;
  // Keeps the cursor shown and moves it smoothly to (x, y).
  virtual void MovePointer(std::int32_t x, std::int32_t y) = 0;
  // 0 never hides.
  virtual void SetCursorHideDelay(std::int32_t milliseconds) = 0;
  // One frame step of the application (the run's own steps around its director calls). A host
  // without an application does nothing.
  virtual void StepFrame() {}
  // The display's mode; false (the values untouched) when there is no display.
  virtual bool GetDisplayMode(std::int32_t& /*width*/, std::int32_t& /*height*/, std::int32_t& /*depth*/,
                              bool& /*full_screen*/) {
    return false;
  }
  virtual void SetDisplayMode(std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*depth*/,
                              bool /*full_screen*/) {}
  // The application's frame-timer periods in milliseconds, while active and while not.
  virtual void SetTimerPeriods(std::int32_t /*active*/, std::int32_t /*inactive*/) {}
  // Key bindings of the input service: drop an action's keys, set its repeat, add a key.
  virtual void RemoveBinding(std::uint32_t /*action*/) {}
  virtual void SetRepeat(std::uint32_t /*action*/, bool /*repeat*/) {}
  virtual void AddKey(std::uint32_t /*action*/, std::int32_t /*key*/) {}
  // A text sprite attached to the root job at order, of the given size (0: it grows with its
  // text). E_FAIL (out untouched) without a display.
  virtual HRESULT CreateTextPanel(std::int32_t /*order*/, std::int32_t /*width*/, std::int32_t /*height*/,
                                  ref_ptr<IGScTextPanel>& /*out*/) {
    return E_FAIL;
  }
  // Runs the job as a child of the root job at order until it is detached. E_FAIL when there is
  // no root job to run it.
  virtual HRESULT AttachJob(VeskJob* /*job*/, std::int32_t /*order*/) { return E_FAIL; }
  virtual HRESULT DetachJob(VeskJob* /*job*/) { return S_OK; }
  // Stops the music at once.
  virtual void StopMusic() {}
  // Frame steps until ms of engine time have passed.
  virtual void WaitTime(std::int32_t /*ms*/) {}
  // Whether any key is held, and whether one went down this frame (true without a keyboard, so
  // that a wait for a key ends).
  virtual bool IsAnyKeyDown() { return false; }
  virtual bool IsAnyKeyPressed() { return true; }
};
