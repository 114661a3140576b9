// Keyboard input as logical codes. A code is bound to a list of virtual keys; once per frame
// Update polls every bound key (the mouse buttons and the wheel through the mouse) and gives each
// code a state word: pressed, held, released, and a repeat trigger that fires at the press and
// then at the repeat rate. The input never looks at window messages; it only polls, so whatever
// takes a key's message first (a dialog) must say so through TakeKey.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/object.h"
#include "platform/backend.h"

struct IGWindow;

// Logical codes beyond the virtual keys 0-255.
inline constexpr int kInputUp = 4096;     // up arrow, keypad 8
inline constexpr int kInputDown = 4097;   // down arrow, keypad 2
inline constexpr int kInputLeft = 4098;   // left arrow, keypad 4
inline constexpr int kInputRight = 4099;  // right arrow, keypad 6
inline constexpr int kInputConfirm = 4101;  // return
inline constexpr int kInputCancel = 4102;   // escape
// The game's cancel action (escape, the right button), which closes its screens.
inline constexpr int kActionCancel = 0x10000020;

// State word bits.
inline constexpr std::uint32_t kKeyPressed = 0x001;
inline constexpr std::uint32_t kKeyReleased = 0x002;
inline constexpr std::uint32_t kKeyRepeat = 0x010;  // the press, and each repeat while held
inline constexpr std::uint32_t kKeyDown = 0x100;

struct IGInput : IUnknown {
  // Does nothing. Returns 0.
  virtual HRESULT Init(IGWindow* window) = 0;
  virtual HRESULT ClearBindings() = 0;
  virtual HRESULT RemoveBinding(int code) = 0;
  // Adds the default bindings to the current ones (keys bound again are listed twice).
  virtual HRESULT SetDefaultBindings() = 0;
  virtual HRESULT SetRepeat(int code, bool enabled) = 0;
  // Appends a key to the code's list (duplicates allowed).
  virtual HRESULT AddKey(int code, int vk) = 0;
  // An interval below 1 ms counts as 1 ms.
  virtual HRESULT SetRepeatTiming(int delay_ms, int interval_ms) = 0;
  // The code's state word; 0 while suppressed and for unbound codes.
  virtual std::uint32_t GetKeyState(int code) = 0;
  virtual bool IsRepeat(int code) = 0;
  // Milliseconds since the press while the state is not 0, else 0.
  virtual int GetHoldTime(int code) = 0;
  virtual bool IsAnyPressed() = 0;
  virtual bool IsAnyDown() = 0;
  // Overwrites a bound code's state for the rest of the frame.
  virtual HRESULT SetKeyState(int code, std::uint32_t state) = 0;
  // The mouse position copied at the last Update.
  virtual const platform::Point* GetMousePoint() = 0;
  virtual bool HasMouseMoved() = 0;
  // Every query answers as if nothing were pressed until the next Update.
  virtual void Suppress() = 0;
  virtual bool IsSuppressed() = 0;
  // Once per frame step; active is false while the application is in the background.
  virtual void Update(bool active) = 0;
  // A key (or VK_LBUTTON..., VK_WHEEL_UP...) whose press a window took from its message: it
  // reads up to every binding until an Update has seen it up, so the press acts once, there.
  // Called as the message is pumped, before the Update that polls the press.
  virtual void TakeKey(int vk) = 0;
};

class VeskInput : public VeskUnknown<IGInput> {
 public:
  VeskInput();

  HRESULT Init(IGWindow*) override { return S_OK; }
  HRESULT ClearBindings() override;
  HRESULT RemoveBinding(int code) override;
  HRESULT SetDefaultBindings() override;
  HRESULT SetRepeat(int code, bool enabled) override;
  HRESULT AddKey(int code, int vk) override;
  HRESULT SetRepeatTiming(int delay_ms, int interval_ms) override;
  std::uint32_t GetKeyState(int code) override;
  bool IsRepeat(int code) override { return GetKeyState(code) & kKeyRepeat; }
  int GetHoldTime(int code) override;
  bool IsAnyPressed() override { return !suppressed_ && pressed_this_frame_; }
  bool IsAnyDown() override { return !suppressed_ && any_down_; }
  HRESULT SetKeyState(int code, std::uint32_t state) override;
  const platform::Point* GetMousePoint() override { return &mouse_; }
  bool HasMouseMoved() override { return mouse_moved_; }
  void Suppress() override { suppressed_ = true; }
  bool IsSuppressed() override { return suppressed_; }
  void Update(bool active) override;
  void TakeKey(int vk) override;

 private:
  struct Binding {
    std::vector<int> keys;
    std::int32_t press_time = 0;
    bool down = false;
    std::uint32_t state = 0;
    bool repeat = false;
    std::int32_t count = 0;
  };
  // Time after the application becomes active in which every key reads up.
  static constexpr std::uint32_t kActivationGuardMs = 200;

  std::map<int, Binding> bindings_;
  std::int32_t delay_ = 400;
  std::int32_t interval_ = 150;
  bool watched_[256] = {};
  bool taken_[256] = {};
  std::int32_t now_ = 0;
  bool suppressed_ = false;
  bool mouse_moved_ = false;
  platform::Point mouse_;
  platform::Point previous_mouse_;
  bool pressed_this_frame_ = false;
  bool any_down_ = false;
  std::int32_t activation_time_ = 0;
};
