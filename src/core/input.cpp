#include "core/input.h"

#include <initializer_list>

#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "platform/virtual_keys.h"

VeskInput::VeskInput() {
  auto watch = [this](int from, int to) {
    for (int k = from; k <= to; ++k) watched_[k] = true;
  };
  watch(1, 4);
  watch(8, 9);
  watch(12, 13);
  watch(16, 20);
  watch(27, 27);
  watch(32, 41);
  watch(43, 57);
  watch(65, 90);
  watch(96, 137);
  for (int k : {146, 149, 150, 226}) watched_[k] = true;
  watch(186, 192);
  watch(219, 223);
  watched_[platform::VkKeyScanA('-') & 0xFF] = true;
  SetDefaultBindings();
}

HRESULT VeskInput::ClearBindings() {
  bindings_.clear();
  return S_OK;
}

HRESULT VeskInput::RemoveBinding(int code) {
  bindings_.erase(code);
  return S_OK;
}

HRESULT VeskInput::SetDefaultBindings() {
  auto bind = [this](int code, std::initializer_list<int> keys) {
    SetRepeat(code, true);
    for (int k : keys) AddKey(code, k);
  };
  for (int vk = 0; vk < 256; ++vk) bind(vk, {vk});
  bind(kInputUp, {VK_UP, VK_NUMPAD0 + 8});
  bind(kInputDown, {VK_DOWN, VK_NUMPAD0 + 2});
  bind(kInputLeft, {VK_LEFT, VK_NUMPAD0 + 4});
  bind(kInputRight, {VK_RIGHT, VK_NUMPAD0 + 6});
  bind(kInputConfirm, {VK_RETURN});
  bind(kInputCancel, {VK_ESCAPE});
  return S_OK;
}

HRESULT VeskInput::SetRepeat(int code, bool enabled) {
  bindings_[code].repeat = enabled;
  return S_OK;
}

HRESULT VeskInput::AddKey(int code, int vk) {
  bindings_[code].keys.push_back(vk);
  return S_OK;
}

HRESULT VeskInput::SetRepeatTiming(int delay_ms, int interval_ms) {
  delay_ = delay_ms;
  interval_ = interval_ms < 1 ? 1 : interval_ms;
  return S_OK;
}

std::uint32_t VeskInput::GetKeyState(int code) {
  if (suppressed_) return 0;
  auto it = bindings_.find(code);
  return it == bindings_.end() ? 0 : it->second.state;
}

int VeskInput::GetHoldTime(int code) {
  if (suppressed_) return 0;
  auto it = bindings_.find(code);
  if (it == bindings_.end() || it->second.state == 0) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(now_) - static_cast<std::uint32_t>(it->second.press_time));
}

HRESULT VeskInput::SetKeyState(int code, std::uint32_t state) {
  auto it = bindings_.find(code);
  if (it != bindings_.end()) it->second.state = state;
  return S_OK;
}

void VeskInput::Update(bool active) {
  if (IGCounter* clock = VeskIfSingleton<IGCounter>::Get(SID_CounterAccessor)) now_ = clock->GetTime();
  pressed_this_frame_ = any_down_ = suppressed_ = false;
  std::int32_t cache[256];
  bool cached[256] = {};

  if (!active) activation_time_ = now_;
  bool guarded = static_cast<std::uint32_t>(now_ - activation_time_) < kActivationGuardMs;

  IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(SID_Mouse);
  previous_mouse_ = mouse_;
  if (mouse) mouse_ = *mouse->GetPosition();
  mouse_moved_ = !(mouse_ == previous_mouse_);

  platform::Backend& backend = platform::GetBackend();
  auto poll = [&](int key) -> std::int32_t {
    if (key == VK_WHEEL_UP) return mouse && mouse->GetWheel() > 0 ? 0x8000 : 0;
    if (key == VK_WHEEL_DOWN) return mouse && mouse->GetWheel() < 0 ? 0x8000 : 0;
    if (key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON) {
      std::uint32_t f = mouse ? mouse->GetButton(key == VK_LBUTTON ? 0 : key == VK_RBUTTON ? 1 : 2) : 0;
      // A button let go this frame still counts as down; the release shows in the next frame.
      if (f & kMouseReleased) return 1;
      return f & (kMousePressed | kMouseHeld) ? 0x8000 : 0;
    }
    // Also while guarded or taken: the read clears the press bit, so the press is not seen later.
    return backend.GetAsyncKeyState(key);  // sign-extended
  };
  auto read = [&](int key) -> std::int32_t {
    const std::int32_t v = poll(key);
    if (taken_[key]) {
      // Seen up, though it may still count as down in this frame (a button let go): from the
      // next press on the key is the game's again.
      if (!(v & 0x8000)) taken_[key] = false;
      return 0;
    }
    return guarded ? 0 : v;
  };

  for (auto& [code, b] : bindings_) {
    bool down = false;
    for (int key : b.keys) {
      if (key < 0 || key >= 256 || !watched_[key]) continue;
      if (!cached[key]) {
        cache[key] = read(key);
        cached[key] = true;
      }
      std::int32_t v = cache[key];
      if (v != 0 && (v & 0x8001)) down = true;
    }
    if (down) any_down_ = true;

    bool was = b.down;
    b.state = 0;
    if (was && down) {
      b.state = kKeyDown;
      std::int32_t held = static_cast<std::int32_t>(static_cast<std::uint32_t>(now_) - b.press_time);
      if (b.repeat && held > delay_ + interval_ * (b.count > 0 ? b.count : 0)) {
        // The count follows the hold time, so a late frame fires one repeat, not several, and
        // the next one is due where it would have been.
        b.state = kKeyDown | kKeyRepeat;
        b.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(held - delay_) /
                                            static_cast<std::uint32_t>(interval_)) + 1;
      }
    } else if (was && !down) {
      b.state = kKeyReleased;
      b.count = 0;
      any_down_ = true;
    } else if (!was && down) {
      b.state = kKeyPressed | kKeyRepeat | kKeyDown;
      b.press_time = now_;
      b.count = 0;
      pressed_this_frame_ = true;
    }
    b.down = down;
    // A held key's next repeat acts on a screen that may draw nothing till then.
    if (down && b.repeat) {
      const std::int32_t due = delay_ + interval_ * b.count + 1;
      NoteChangeIn(static_cast<std::int32_t>(static_cast<std::uint32_t>(b.press_time) + static_cast<std::uint32_t>(due) -
                                             static_cast<std::uint32_t>(now_)));
    }
  }
}

void VeskInput::TakeKey(int vk) {
  if (vk >= 0 && vk < 256) taken_[vk] = true;
}
