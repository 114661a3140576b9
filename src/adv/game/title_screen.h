// The title screen's two widgets: the menu button that glides into place when the screen opens,
// and the highlight bar that glides to the focused button's row. AppClass::ShowLogos and
// AppClass::RunTitleScreen (app_class.h) build the screens from them.
//
// Pictures (flags 5): "pic/parts/title/title.pgx", the backdrop, whose "%btn" rectangles place
// the buttons and whose "%sel" rectangles the highlight's rows, both numbered by button;
// "pic/parts/title/btn.pgx", pattern n the look of button n (six state cells);
// "pic/parts/title/sel.pgx", the bar.
#pragma once
#include <cstdint>
#include <deque>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"

// What the title returns for each button, in button order: new game, load, quick load,
// settings, gallery, quit.
inline constexpr int kTitleResults[6] = {1, 2, 3, 4, 7, 13};

class AvgTitleButtonSelect : public VeskSprite {
 public:
  // The bar, transparent, on row 0; inactive.
  AvgTitleButtonSelect();
  ~AvgTitleButtonSelect() override;

  // The row of a button: the top of its "%sel" rectangle.
  void Register(std::int32_t buttonIndex, std::int32_t rowTop);
  // Starts the glide to the button's row; an unregistered button is ignored.
  void MoveTo(std::int32_t buttonIndex);
  // From now the bar fades in after delayMs and follows MoveTo.
  void Activate(std::int32_t delayMs);
  void Update() override;

  VeskSpriteBg* GetBar() { return bar_.get(); }

 private:
  static constexpr std::int32_t kGlideMs = 300;
  static constexpr std::int32_t kFadeMs = 400;

  ref_ptr<VeskSpriteBg> bar_;
  std::deque<std::int32_t> indexes_;
  std::deque<std::int32_t> rowTops_;
  VeskTimeCounter moveClock_;
  VeskTimeCounter fadeClock_;
  std::int32_t fromY_ = 0;
  std::int32_t toY_ = 0;
  std::int32_t x_ = 0;
  bool active_ = false;
  std::int32_t fadeDelay_ = 0;
};

class AvgTitleButton : public VeskBasicButton {
 public:
  // Parked off screen until StartAppearance; registers its row with the highlight.
  AvgTitleButton(std::int32_t index, AvgTitleButtonSelect* highlight, const char* sheetPath);
  ~AvgTitleButton() override;

  void SetTarget(std::int32_t x, std::int32_t y) {
    targetX_ = x;
    targetY_ = y;
  }
  // The button rises into place over 400 ms, starting delayMs from now.
  void StartAppearance(std::int32_t delayMs) { appearance_.Set(-delayMs, kAppearing); }
  // Entering the tree keeps the button's input state.
  void OnEnterRoot() override {}
  void UpdateLook() override;

 private:
  static constexpr int kAppearing = 0;
  static constexpr int kInPlace = 1;
  static constexpr int kParked = 2;
  static constexpr std::int32_t kRiseMs = 400;

  std::int32_t index_;
  std::int32_t targetX_ = 800;
  std::int32_t targetY_ = 600;
  VeskTimeCounter appearance_;  // its mark: kAppearing, kInPlace or kParked
  ref_ptr<AvgTitleButtonSelect> highlight_;
  bool focusNotified_ = false;
};
