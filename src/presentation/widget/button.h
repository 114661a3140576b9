// Buttons. VeskUIButton turns the focus, the mouse and the confirm key into a press, a release
// and a click, keeps an on state under one of three types, and reports each frame's changes in
// a state word its look reads. VeskBasicButton gives it a look: a parts sprite whose states
// follow the button ("on" or "off", then "|disable" or "|focus").
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_parts.h"
#include "presentation/widget/ui_sprite.h"

// Button types.
enum VESK_BUTTON_TYPE : std::int32_t {
  VESK_BUTTON_PUSH = 0,    // on until the owner clears it
  VESK_BUTTON_TOGGLE = 1,  // every click flips it
  VESK_BUTTON_PULSE = 2,   // on for one frame; a press ends in the frame after it began
};

// Bits of the state word.
enum VESK_BUTTON_STATE : std::uint32_t {
  VESK_BUTTON_ON = 0x0001,
  VESK_BUTTON_PRESSING = 0x0002,
  VESK_BUTTON_DISABLED = 0x0004,
  VESK_BUTTON_SELECTED = 0x0008,  // or outside the modal scope
  VESK_BUTTON_FOCUSED = 0x0010,
  VESK_BUTTON_PRESS_BEGAN = 0x0100,
  VESK_BUTTON_PRESS_ENDED = 0x0200,
  VESK_BUTTON_PRESS_CANCELLED = 0x0400,  // with PRESS_ENDED
  VESK_BUTTON_FOCUS_IN = 0x1000,
  VESK_BUTTON_FOCUS_OUT = 0x2000,
  VESK_BUTTON_CHANGED = 0x4000,  // turned on (push, pulse) or flipped (toggle) in this frame
};

class VeskUIButton : public VeskUISprite {
 public:
  VeskUIButton(std::int32_t type, bool clickOnRelease);

  virtual HRESULT SetButtonType(std::int32_t type, bool clickOnRelease);
  // Either output may be null.
  virtual HRESULT GetButtonType(std::int32_t* type, bool* clickOnRelease);
  // Called at the end of every ProcessInput.
  virtual void UpdateLook() {}
  virtual void OnFocus() {}
  virtual void OnUnfocus() {}
  virtual void OnPress() {}
  // cancelled: the press ended outside the button, by the cancel key or by a lost mouse.
  virtual void OnRelease(bool /*cancelled*/) {}
  // The button clicked: turned on, or flipped.
  virtual void OnConfirm() {}

  // A change turning the button on, or any change of a toggle, confirms it.
  HRESULT SetOn(bool on);
  bool IsOn() const { return on_; }
  bool IsOff() const { return !on_; }
  std::uint32_t GetButtonState() const { return state_; }
  std::uint32_t GetPrevButtonState() const { return prev_; }

  bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) override;
  void OnEnterRoot() override;
  // A press in progress gives the input lock back.
  void OnLeaveRoot() override;

 private:
  bool MouseHits(IGMouse* mouse);
  void Click();
  void EndPress(bool cancelled);
  bool CheckType();

  bool on_ = false;
  bool pressing_ = false;
  bool byMouse_ = false;
  std::int32_t type_;
  bool clickOnRelease_;
  std::uint32_t prev_ = 0;
  std::uint32_t state_ = 0;
};

class VeskBasicButton : public VeskUIButton {
 public:
  // With a look, the button takes its size.
  VeskBasicButton(VeskSpriteParts* parts, std::int32_t type, bool clickOnRelease);

  // Replaces the look (null: none): the old one leaves the button, the new one starts "off" as
  // its child at order 0 and gives the button its size.
  virtual HRESULT SetParts(VeskSpriteParts* parts);
  virtual VeskSpriteParts* GetParts() { return parts_.get(); }
  void UpdateLook() override;

 private:
  ref_ptr<VeskSpriteParts> parts_;
};
