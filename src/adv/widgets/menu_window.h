// The choice window: the choices of a menu page as a vertical stack of plates in the middle of
// the screen. It fades them in ("open", 500 ms), waits for a pick, writes the picked choice's id
// to the page's "result/id" and fades out ("close", 1500 ms); the stage director drives it. While
// an effect runs, and while the player processes a request (a quick save asking for
// confirmation, say), every plate carries the lock mark and takes no input.
//
// Pictures (flags 5): "pic/parts/frame/win_menu_base.pgx", the plate, with "%text" (caption
// area), "%num" (number position) and "%zoom" (the stretchable middle), cells 0 on, 1 off, 2 on
// and focus, 3 off and focus, 4 disabled; "pic/parts/frame/win_menu_no.pgx", the numbers, one
// "%parts" rectangle per number.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_parts.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"
#include "raster/bg.h"
#include "scenario/sc_director.h"

// A button that plays the game's system sounds (-1: silent) when it gains the focus and when it
// is confirmed.
class AvgBasicButtonBase : public VeskBasicButton {
 public:
  AvgBasicButtonBase(VeskSpriteParts* parts, std::int32_t type, bool clickOnRelease,
                     std::int32_t focusSound, std::int32_t confirmSound)
      : VeskBasicButton(parts, type, clickOnRelease), focusSound_(focusSound), confirmSound_(confirmSound) {}
  void OnFocus() override;
  void OnConfirm() override;

 private:
  std::int32_t focusSound_;
  std::int32_t confirmSound_;
};

// Sound indexes of the system sounds: 0 "se/se_select01.wav", 1 "se/se_confirm01.wav".
template <int FocusSound, int ConfirmSound>
class AvgBasicButton : public AvgBasicButtonBase {
 public:
  AvgBasicButton(VeskSpriteParts* parts, std::int32_t type, bool clickOnRelease)
      : AvgBasicButtonBase(parts, type, clickOnRelease, FocusSound, ConfirmSound) {}
};

// One plate: the frame stretched under the caption (at least the minimum width wide), the
// choice's number and the caption. Its look follows the button's state names.
class SornMenuParts : public VeskSpriteParts {
 public:
  SornMenuParts(std::int32_t index, const char* caption, std::int32_t minWidth);
  // The job's per-frame step.
  void Update() override;

  VeskSpriteBg* Plate() { return plate_.get(); }
  VeskSpritePatternEx* Number() { return number_.get(); }
  VeskTextSprite* Caption() { return caption_.get(); }
  // Its place among the menu's plates, from 0.
  std::int32_t Index() const { return index_; }
  IGBg* PlateImage(std::size_t i) { return i < images_.size() ? images_[i].get() : nullptr; }

 private:
  void ShowPlate(std::size_t i);

  std::vector<ref_ptr<IGBg>> images_;
  ref_ptr<VeskSpriteBg> plate_;
  ref_ptr<VeskSpritePatternEx> number_;
  ref_ptr<VeskTextSprite> caption_;
  std::int32_t index_;
  BgRect captionArea_{0, 0, 0, 0};
};

class AVG_MenuWindow : public VeskScMenuWindow {
 public:
  struct Item {
    std::uint8_t isDefault = 0;
    ref_ptr<AvgBasicButton<0, 1>> button;
    std::int32_t id = 0;
  };

  explicit AVG_MenuWindow(IGScDirector* director);

  // Replaces the previous choices with the page's shown ones. 0.
  std::int32_t Build(IGCDBNode* page) override;
  bool IsDecided() override { return decided_ != 0; }
  // The default choice takes the focus once the plates can take it (after the fade-in).
  void OnEnterRoot() override;
  void UpdateEffect(std::int32_t elapsed) override;

  std::vector<Item>& Items() { return items_; }
  IGScDirector* GetDirector() { return director_; }

 private:
  static constexpr std::int32_t kOpenMs = 500;
  static constexpr std::int32_t kCloseMs = 1500;
  static constexpr std::int32_t kPlateWidth = 400;

  void Place(std::uint8_t alpha, bool visible);
  void TakeDefaultFocus();

  IGScDirector* director_;
  std::uint8_t decided_ = 0;
  bool focusPending_ = false;
  std::vector<Item> items_;
};
