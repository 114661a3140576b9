// Message boxes of the game: a timed notice and a modal yes/no question, both drawn by the
// engine's sprites above the stage and run by stepping frames; and the six-state pattern look
// and push button the game's screens share.
//
// Pictures (flags 5): "pic/parts/common/cmn_window.pgx" (plain notice), "cmn_window_yesno.pgx"
// (question and notice with a close button; "%yes", "%no"), "cmn_window2.pgx" (the small frame
// for short notices), each with "%text" and "%zoom"; "cmn_buttons.pgx", patterns 0 Yes, 1 No,
// 5 close, six cells each.
#pragma once
#include <cstdint>
#include <string>

#include "core/counter.h"
#include "core/geometry.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"
#include "raster/bg.h"

// Shows a notice (Shift-JIS markup) at the given order under the root job until displayMs has
// passed (0: until the player reacts); kind 0 or 1 chooses the box's look.
void ShowNotice(const char* text, int kind, int displayMs, int order);
// Asks a yes/no question (Shift-JIS markup) at the given order; defaultButton 1 Yes, 0 No, -1
// none; position null centres the box on the 800 x 600 screen. True for Yes; a cancel answers No.
bool AskYesNo(const char* text, int defaultButton, int order, const BgPoint* position);

// Cells of the six looks: off, on, off + focus, on + focus, disabled, disabled + on.
inline constexpr PatternCells kSixStateCells{0, 1, 2, 3, 4, 5};

// One pattern of a parts sheet in the six-state look.
class AvgPatternSprite : public VeskSpritePatternEx {
 public:
  AvgPatternSprite(IGBg* sheet, std::int32_t pattern, bool cellRectMode)
      : VeskSpritePatternEx(sheet, pattern, kSixStateCells, cellRectMode) {}
  ~AvgPatternSprite() override;
};

// A button in the six-state look of a sheet's pattern with its own tip text, shown whatever the
// help level; the arrow keys move the focus from it to the nearest widget.
class PatternButton : public VeskBasicButton {
 public:
  PatternButton(IGBg* sheet, std::int32_t pattern, std::int32_t type, bool repeat);
  ~PatternButton() override;
  // Null when no tip is set.
  const char* GetTipText(int level) override;
  // Null clears the tip.
  HRESULT SetTipText(const char* text) override;

 private:
  std::string tip_;
};

// The notice window: the message in a frame stretched around it, kind 1 with a close button.
class AvgCommonMsgBox : public VeskScWindow {
 public:
  AvgCommonMsgBox();
  ~AvgCommonMsgBox() override;

  // A new text sprite; wider than 700 pixels wraps at 700.
  void SetMessage(const char* text);
  // Chooses the kind (0 plain, 1 with a close button) and builds the frame around the text.
  void Create(std::int32_t kind);
  // 0: no time limit.
  void SetDisplayTime(std::int32_t ms) { displayMs_ = ms; }
  // Time up, the close button pressed, or (without a close button) any bound input newly
  // pressed.
  bool IsFinished();

  void OnEnterRoot() override;
  void UpdateEffect(std::int32_t elapsed) override;

  std::int32_t GetBoxWidth() const { return boxWidth_; }
  std::int32_t GetBoxHeight() const { return boxHeight_; }
  VeskTextSprite* GetText() { return text_.get(); }
  VeskBasicButton* GetCloseButton() { return closeButton_.get(); }

 private:
  static constexpr int kClockStarted = 1;

  void BuildFrame();

  ref_ptr<VeskSpriteBg> frame_;
  std::int32_t boxWidth_ = 0;
  std::int32_t boxHeight_ = 0;
  ref_ptr<VeskTextSprite> text_;
  std::int32_t kind_ = 0;
  ref_ptr<VeskBasicButton> closeButton_;
  std::int32_t displayMs_ = 0;
  VeskTimeCounter displayClock_;  // its mark: kClockStarted once the opening has ended
};

// The question window: the message above a Yes and a No button, built when it enters the tree.
class AvgCommonYesNo : public VeskScWindow {
 public:
  AvgCommonYesNo();
  ~AvgCommonYesNo() override;

  void SetMessage(const char* text) { message_ = text ? text : ""; }
  // 1 Yes, 0 No, -1 none: the button that holds the focus while the box opens.
  void SetDefaultButton(std::int32_t button) { defaultButton_ = button; }
  // -1 until answered, then 1 Yes or 0 No.
  std::int32_t GetAnswer() const { return answer_; }

  void OnEnterRoot() override;
  void UpdateEffect(std::int32_t elapsed) override;

  VeskBasicButton* GetYesButton() { return yes_.get(); }
  VeskBasicButton* GetNoButton() { return no_.get(); }

 private:
  static constexpr std::int32_t kYesPattern = 0;
  static constexpr std::int32_t kNoPattern = 1;

  std::int32_t defaultButton_ = -1;
  std::int32_t answer_ = -1;
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<VeskBasicButton> yes_;
  ref_ptr<VeskBasicButton> no_;
  std::string message_;
};
