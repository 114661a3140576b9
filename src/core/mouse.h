// The mouse as the engine sees it once per frame: the cursor in logical-screen coordinates,
// whether it moved, three buttons and the wheel. Button and wheel events come from the main
// window's messages through a hook and are collected between frames; Update publishes them. The
// mouse can move the cursor itself, at once or gliding over 200 ms, and hides the cursor after a
// time without movement.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/job.h"
#include "core/window.h"
#include "platform/backend.h"
#include "platform/bitmap.h"

// Button flag bits.
inline constexpr std::uint32_t kMousePressed = 0x01;
inline constexpr std::uint32_t kMouseReleased = 0x02;
inline constexpr std::uint32_t kMouseDoubleClicked = 0x04;
inline constexpr std::uint32_t kMouseHeld = 0x08;  // at the last Update
// The capture was lost, or the same button went down again while held.
inline constexpr std::uint32_t kMouseCancelled = 0x10;
// A frame's flags with a release and no hold: the button was up again when the frame took its
// input, so a press that began in this frame (a quick tap, a touchpad) ended in it too and no
// later frame brings its release.
inline bool ReleasedThisFrame(std::uint32_t flags) { return (flags & kMouseReleased) && !(flags & kMouseHeld); }

struct IGMouse : IUnknown {
  // Binds to the window's messages; null detaches. Returns 0.
  virtual HRESULT Init(IGWindow* window) = 0;
  // Takes the object (null for none), deleting the one held before; the mouse deletes the last
  // one when it goes. It only keeps it. Returns true.
  virtual bool SetCursorObject(platform::BitmapHandle object) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // Always false: nothing sets the flag it reads.
  virtual bool GetFlag() = 0;
  virtual bool IsEnabled() = 0;
  // Moves the cursor to a point of the logical screen, gliding when smooth. Ignored for points
  // outside the client area or the screen, and in a frame in which the user moved the mouse.
  virtual void SetPosition(int x, int y, bool smooth) = 0;
  // GetButton answers 0 until the next Update.
  virtual void SuppressButtons() = 0;
  // The frame flags of button 0 (left), 1 (right) or 2 (middle); 0 for another index.
  virtual std::uint32_t GetButton(int index) = 0;
  // Wheel delta of the frame, 120 a notch; positive away from the user.
  virtual int GetWheel() = 0;
  // The cursor in view coordinates ((0, 0) without a window); valid until the next call.
  virtual const platform::Point* GetPosition() = 0;
  virtual bool HasMoved() = 0;
  // The next Update reports a movement.
  virtual void MarkMoved() = 0;
  // A change restarts the idle time; 0 or less never hides.
  virtual void SetCursorHideDelay(int ms) = 0;
  virtual void KeepCursorShown() = 0;
  // Once per frame step, before keyboard input.
  virtual void Update(bool active) = 0;
  virtual void ClearScreenRects() = 0;
  // The area of the client area that shows the view, and the matching area of the logical screen.
  virtual void SetScreenRects(const platform::Rect& screen, const platform::Rect& view) = 0;
};

class VeskMouse : public VeskUnknown<IGMouse> {
 public:
  // The job that hides the cursor, updated in every frame pass of the root job.
  class MouseMng : public VeskJob {
   public:
    explicit MouseMng(VeskMouse* owner) : owner_(owner) {}
    void OnEnterRoot() override;
    void Update() override;

   private:
    friend class VeskMouse;
    VeskMouse* owner_;  // no reference; cleared when the mouse goes
  };

  // Needs the engine clock filed (its move and idle clocks follow it). Its job joins the root
  // job filed under SID_RootJob, when there is one.
  VeskMouse();
  ~VeskMouse() override;

  HRESULT Init(IGWindow* window) override;
  bool SetCursorObject(platform::BitmapHandle object) override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool GetFlag() override { return false; }
  bool IsEnabled() override { return enabled_; }
  void SetPosition(int x, int y, bool smooth) override;
  void SuppressButtons() override { buttons_suppressed_ = true; }
  std::uint32_t GetButton(int index) override;
  int GetWheel() override { return frame_wheel_; }
  const platform::Point* GetPosition() override;
  bool HasMoved() override { return !(current_ == previous_); }
  void MarkMoved() override { force_moved_ = true; }
  void SetCursorHideDelay(int ms) override;
  void KeepCursorShown() override { idle_clock_.Set(0, 0); }
  void Update(bool active) override;
  void ClearScreenRects() override { mapping_set_ = false; }
  void SetScreenRects(const platform::Rect& screen, const platform::Rect& view) override;

  // One step of cursor hiding, run by the mouse's job in every frame pass.
  void UpdateCursorHiding();
  bool IsCursorShown() const { return cursor_shown_; }

 private:
  struct Button {
    std::uint32_t flags = 0;
    bool held = false;
  };
  long OnMessage(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info);
  void Press(int i, std::uint32_t flag);
  void ReleaseButton(int i);
  void CancelHeld();
  void ShowCursor(bool show);

  bool enabled_ = true;
  Button frame_[3];
  int frame_wheel_ = 0;
  bool mapping_set_ = false;
  platform::Rect screen_;
  platform::Rect view_;
  platform::Point result_;
  bool smooth_running_ = false;
  platform::Point current_;  // screen coordinates; the target during a glide
  platform::Point previous_;
  platform::Point move_start_;
  platform::Point last_set_;
  bool force_moved_ = false;
  VeskTimeCounter move_clock_;
  ref_ptr<IGWindow> window_;
  ref_ptr<IGWindowHook> hook_;
  Button incoming_[3];
  int incoming_wheel_ = 0;
  bool buttons_suppressed_ = false;
  platform::BitmapHandle cursor_object_ = nullptr;
  // Cursor hiding.
  ref_ptr<MouseMng> job_;
  VeskTimeCounter idle_clock_;
  int hide_delay_ = 5000;
  bool cursor_shown_ = true;
};
