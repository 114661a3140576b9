/*
 * Turns each frame's mouse and key state into button state bits and carries out the push, toggle
 * and pulse button types. Each frame, ProcessInput rebuilds state_ from zero and keeps the
 * previous frame's bits in prev_. While the button is focused, a mouse press over it or the
 * confirm key begins a press: this locks the root's input to the button and clicks either at once
 * or when the press ends. EndPress releases the lock and records whether the press ended or was
 * cancelled. Comparing prev_ with state_ yields the changed and focus-edge bits. UpdateLook then
 * shows the result, which VeskBasicButton does by switching the states of a parts sprite.
 */
#include "presentation/widget/button.h"

#include <string>

#include "core/diagnostics.h"
#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "platform/sjis.h"

VeskUIButton::VeskUIButton(std::int32_t type, bool clickOnRelease)
    : type_(type), clickOnRelease_(clickOnRelease) {}

HRESULT VeskUIButton::SetButtonType(std::int32_t type, bool clickOnRelease) {
  type_ = type;
  clickOnRelease_ = clickOnRelease;
  return 0;
}

HRESULT VeskUIButton::GetButtonType(std::int32_t* type, bool* clickOnRelease) {
  if (type) *type = type_;
  if (clickOnRelease) *clickOnRelease = clickOnRelease_;
  return 0;
}

// Does nothing when the value is unchanged. Otherwise it confirms when turning on, and a toggle
// also confirms when turning off.
HRESULT VeskUIButton::SetOn(bool on) {
  if (on == on_) return 0;
  on_ = on;
  if (on || type_ == VESK_BUTTON_TOGGLE) OnConfirm();
  return 0;
}

// Accepts only types from PUSH through PULSE. Every call with any other type raises a warning box,
// and ProcessInput calls this every frame.
bool VeskUIButton::CheckType() {
  if (type_ >= VESK_BUTTON_PUSH && type_ <= VESK_BUTTON_PULSE) return true;
  g_WarningBox.Printf("%s", SJ("ボタンタイプが異常"));
  return false;
}

// A null mouse counts as a miss.
bool VeskUIButton::MouseHits(IGMouse* mouse) {
  if (!mouse) return false;
  const platform::Point* p = mouse->GetPosition();
  const BgPoint point{p->x, p->y};
  return HitTest(&point);
}

// A toggle flips on every click; other types only switch on and never confirm twice.
void VeskUIButton::Click() {
  if (!CheckType()) return;
  if (type_ == VESK_BUTTON_TOGGLE) {
    on_ = !on_;
    OnConfirm();
  } else if (!on_) {
    on_ = true;
    OnConfirm();
  }
}

// OnRelease runs while pressing_ is still set. A cancelled press never clicks, even with
// clickOnRelease_. The lock is cleared by setting it to null.
void VeskUIButton::EndPress(bool cancelled) {
  OnRelease(cancelled);
  pressing_ = false;
  if (cancelled) {
    state_ |= VESK_BUTTON_PRESS_ENDED | VESK_BUTTON_PRESS_CANCELLED;
  } else {
    if (clickOnRelease_) Click();
    state_ |= VESK_BUTTON_PRESS_ENDED;
  }
  if (VeskRootJob* root = GetRoot()) root->SetInputLock(nullptr);
}

// Because state_ starts from zero each frame, event bits such as PRESS_BEGAN, PRESS_ENDED and
// CHANGED last exactly one frame. A press only advances while the button is focused.
bool VeskUIButton::ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) {
  prev_ = state_;
  state_ = 0;
  if (flags & kWidgetDisabled) state_ |= VESK_BUTTON_DISABLED;
  if (flags & kWidgetSelected) state_ |= VESK_BUTTON_SELECTED;
  const bool focused = HasFocus();
  if (focused) {
    state_ |= VESK_BUTTON_FOCUSED;
    if (!pressing_) {
      bool begins = false;
      // The mouse is checked before the confirm key, so when both press in one frame the press
      // counts as a mouse press.
      if (mouse && (mouse->GetButton(0) & kMousePressed) && MouseHits(mouse)) {
        begins = true;
        byMouse_ = true;
      } else if (input && (input->GetKeyState(kInputConfirm) & kKeyPressed)) {
        begins = true;
        byMouse_ = false;
      }
      if (begins) {
        if (VeskRootJob* root = GetRoot()) root->SetInputLock(this);
        OnPress();
        pressing_ = true;
        if (!clickOnRelease_) Click();
        state_ |= VESK_BUTTON_PRESS_BEGAN;
        // No later frame brings the release of a press that ended in this one.
        if (byMouse_ && ReleasedThisFrame(mouse->GetButton(0))) EndPress(!MouseHits(mouse));
      }
    } else if (byMouse_) {
      // A pulse press ends on the frame after it began. Any press ends on release, and counts as
      // cancelled when the pointer is no longer over the button.
      const std::uint32_t button = mouse ? mouse->GetButton(0) : 0;
      if (type_ == VESK_BUTTON_PULSE || (button & kMouseReleased))
        EndPress(!MouseHits(mouse));
      else if (button & kMouseCancelled)
        EndPress(true);
    } else {
      // A missing input object ends the press uncancelled. A repeating cancel key cancels it.
      if (!input || type_ == VESK_BUTTON_PULSE || (input->GetKeyState(kInputConfirm) & kKeyReleased))
        EndPress(false);
      else if (input->GetKeyState(kInputCancel) & kKeyRepeat)
        EndPress(true);
    }
  }
  if (pressing_) state_ |= VESK_BUTTON_PRESSING;
  // A pulse stays on for one frame. On frame N it is on and shows ON; on frame N+1, prev_ holds
  // ON, so on_ is cleared.
  if (type_ == VESK_BUTTON_PULSE && (prev_ & VESK_BUTTON_ON)) on_ = false;
  if (on_) state_ |= VESK_BUTTON_ON;
  if (CheckType()) {
    // A toggle reports any change of the ON bit; the other types report only the rise from off to
    // on.
    const bool changed = type_ == VESK_BUTTON_TOGGLE ? ((prev_ ^ state_) & VESK_BUTTON_ON) != 0
                                                     : !(prev_ & VESK_BUTTON_ON) && (state_ & VESK_BUTTON_ON);
    if (changed) state_ |= VESK_BUTTON_CHANGED;
  }
  if (!(prev_ & VESK_BUTTON_FOCUSED) && (state_ & VESK_BUTTON_FOCUSED)) {
    state_ |= VESK_BUTTON_FOCUS_IN;
    OnFocus();
  } else if ((prev_ & VESK_BUTTON_FOCUSED) && !(state_ & VESK_BUTTON_FOCUSED)) {
    state_ |= VESK_BUTTON_FOCUS_OUT;
    OnUnfocus();
  }
  UpdateLook();
  return focused;
}

// A button entering a tree starts with no press and no remembered state, so no focus edge or
// change comes from an earlier tree.
void VeskUIButton::OnEnterRoot() {
  pressing_ = false;
  prev_ = state_ = 0;
}

// The root's input lock is released only if this button holds it.
void VeskUIButton::OnLeaveRoot() {
  VeskRootJob* root = GetRoot();
  if (pressing_ && root && root->GetInputLock() == this) root->SetInputLock(nullptr);
  pressing_ = false;
  prev_ = state_ = 0;
}

VeskBasicButton::VeskBasicButton(VeskSpriteParts* parts, std::int32_t type, bool clickOnRelease)
    : VeskUIButton(type, clickOnRelease) {
  if (parts) SetParts(parts);
}

// The old parts are detached only when they have a parent. The new parts start as "off" and set
// the button's size.
HRESULT VeskBasicButton::SetParts(VeskSpriteParts* parts) {
  if (parts_ && parts_->HasParent()) parts_->Detach();
  parts_ = ref_ptr<VeskSpriteParts>(parts);
  if (!parts) return 0;
  parts->SetStates("off");
  AddChild(parts, 0);
  SetSizeFromPoint(parts->GetSizePtr());
  return 0;
}

// A pressed button looks "on" even while off. Disabled takes precedence over focus, so a focused,
// pressed button shows "on|focus".
void VeskBasicButton::UpdateLook() {
  if (!parts_) return;
  const std::uint32_t s = GetButtonState();
  std::string look = s & (VESK_BUTTON_ON | VESK_BUTTON_PRESSING) ? "on" : "off";
  if (s & VESK_BUTTON_DISABLED)
    look += "|disable";
  else if (s & VESK_BUTTON_FOCUSED)
    look += "|focus";
  parts_->SetStates(look.c_str());
}
