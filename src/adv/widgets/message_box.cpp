/*
 * Implements the notice and yes/no boxes and the free functions that run them modally. ShowNotice
 * builds an AvgCommonMsgBox (the message first, then the kind, which builds the frame around the
 * measured text), centres it, plays "open", yields frames until IsFinished and plays "close".
 * AskYesNo adds an AvgCommonYesNo hidden, so that its OnEnterRoot builds the frame and buttons and
 * gives it a size; it then places and opens the box and yields until UpdateEffect records an
 * answer.
 */
#include "adv/widgets/message_box.h"

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/system_fonts.h"
#include "adv/widgets/text_window.h"
#include "core/app.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_image.h"

namespace {

constexpr const char* kButtonSheet = "pic/parts/common/cmn_buttons.pgx";
constexpr const char* kQueryFrame = "pic/parts/common/cmn_window_yesno.pgx";
constexpr const char* kSmallFrame = "pic/parts/common/cmn_window2.pgx";
constexpr std::int32_t kClosePattern = 5;
constexpr std::int32_t kWrapWidth = 700;
constexpr std::int32_t kBoxJobFlags = 0x7001;
// The scenario player's cancel action: Escape and the right mouse button by default.
constexpr std::int32_t kBoxOpenMs = 300;
constexpr std::int32_t kNoticeCloseMs = 200;
constexpr std::int32_t kQueryHoldMs = 200;
constexpr std::int32_t kQueryFadeMs = 400;

// The picture's size and two layer rectangles; all zero for a missing picture.
struct FrameLayout {
  std::int32_t width = 0, height = 0;
  BgRect text{0, 0, 0, 0}, zoom{0, 0, 0, 0};
};

FrameLayout ReadLayout(IGBg* picture) {
  FrameLayout f;
  // A null picture leaves every field 0, so sizes derived from it come from the text alone.
  if (!picture) return f;
  picture->GetSize(&f.width, &f.height);
  f.text = LayerRectOrEmpty(picture, "%text");
  f.zoom = LayerRectOrEmpty(picture, "%zoom");
  return f;
}

VeskTextFontSet BoxFonts() {
  VeskTextFontSet fonts;
  fonts.Set(SysFont20, FONTID_System10, 0, 10);
  return fonts;
}

VeskRootJob* Root() { return VeskIfSingleton<VeskRootJob>::Get(SID_RootJob); }

// Blocks, yielding frames, until the window's UpdateEffect resets the effect.
void RunEffect(VeskScWindow* box, const char* name) {
  box->StartEffect(name);
  while (box->IsEffectRunning()) YieldFrame();
}

ref_ptr<VeskBasicButton> QueryButton(IGBg* sheet, std::int32_t pattern) {
  ref_ptr<AvgPatternSprite> look;
  if (sheet) look = ref_ptr<AvgPatternSprite>(new AvgPatternSprite(sheet, pattern, true));
  return ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, false));
}

void NavigateToNearest(VeskUISprite* widget) {
  VeskKeyNavigation nearest;
  nearest.left = nearest.right = nearest.up = nearest.down = kNavSearch;
  widget->SetKeyNavigation(&nearest);
}

}  // namespace

AvgPatternSprite::~AvgPatternSprite() = default;

PatternButton::PatternButton(IGBg* sheet, std::int32_t pattern, std::int32_t type, bool repeat)
    : VeskBasicButton(nullptr, type, repeat) {
  if (sheet) SetParts(ref_ptr<AvgPatternSprite>(new AvgPatternSprite(sheet, pattern, true)).get());
  NavigateToNearest(this);
}

PatternButton::~PatternButton() = default;

const char* PatternButton::GetTipText(int) { return tip_.empty() ? nullptr : tip_.c_str(); }

HRESULT PatternButton::SetTipText(const char* text) {
  tip_ = text ? text : "";
  return 0;
}

AvgCommonMsgBox::AvgCommonMsgBox() { SetFlags(GetFlags() | 0x6000); }

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

// Lays out once at natural size to measure; only past 700 pixels is the width fixed at 700 and the
// text laid out again, so it wraps and grows in height.
void AvgCommonMsgBox::SetMessage(const char* text) {
  CreateTextSprite(text_);
  text_->SetFontSet(BoxFonts());
  text_->SetAutoSize(true, true);
  text_->SetMargin(5, 5, 5, 5);
  text_->AddMarkupText(text ? text : "");
  text_->Layout();
  if (text_->GetSizePtr()->width > kWrapWidth) {
    text_->SetSize(kWrapWidth, 0);
    text_->SetAutoSize(false, true);
    text_->Layout();
  }
}

// Must follow SetMessage: BuildFrame reads the text's measured size, and with no text the frame is
// sized for an empty message.
void AvgCommonMsgBox::Create(std::int32_t kind) {
  kind_ = kind;
  if (kind == 1) {
    ref_ptr<IGBg> sheet = LoadBg(kButtonSheet, kLoadFlags);
    // Each call drops the previous close button first, so calling Create twice leaves one button.
    if (closeButton_) closeButton_->Detach();
    closeButton_.Reset();
    // Without its sheet there is nothing to press: the box then ends on any input.
    if (sheet) {
      closeButton_ = ref_ptr<VeskBasicButton>(new PatternButton(sheet.get(), kClosePattern, VESK_BUTTON_PULSE, false));
      AddChild(closeButton_.get(), 1);
    }
  } else if (closeButton_) {
    closeButton_->Detach();
    closeButton_.Reset();
  }
  BuildFrame();
}

void AvgCommonMsgBox::BuildFrame() {
  ref_ptr<IGBg> picture = LoadBg(kind_ == 1 ? kQueryFrame : "pic/parts/common/cmn_window.pgx", kLoadFlags);
  FrameLayout f = ReadLayout(picture.get());
  std::int32_t tw = 0, th = 0;
  if (text_) {
    tw = text_->GetSizePtr()->width;
    th = text_->GetSizePtr()->height;
  }
  // mx and my are the frame's margins around its text area; the frame is built at text size plus
  // these margins.
  std::int32_t mx = f.width - (f.text.right - f.text.left);
  std::int32_t my = f.height - (f.text.bottom - f.text.top);
  // Smaller than the big frame's fixed borders: the small frame takes over.
  if (mx + tw < f.width - (f.zoom.right - f.zoom.left) || my + th < f.height - (f.zoom.bottom - f.zoom.top)) {
    picture = LoadBg(kSmallFrame, kLoadFlags);
    f = ReadLayout(picture.get());
    mx = f.width - (f.text.right - f.text.left);
    my = f.height - (f.text.bottom - f.text.top);
  }
  if (!frame_) frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  ref_ptr<IGBg> image = picture ? CreateZoomBg(picture.get(), nullptr, mx + tw, my + th) : ref_ptr<IGBg>();
  frame_->SetImage(image.get());
  if (image) frame_->SetSourceRect(nullptr);
  boxWidth_ = frame_->GetSizePtr()->width;
  boxHeight_ = frame_->GetSizePtr()->height;
  SetSize(boxWidth_, boxHeight_);
  if (text_) text_->SetPosition(f.text.left, f.text.top, 0);
  if (kind_ == 1 && closeButton_) {
    const BgRect n = LayerRectOrEmpty(picture.get(), "%no");
    // The close button's layer position moves by as much as the frame grew, keeping its distance
    // from the right and bottom edges: a 400-wide picture stretched to 540 moves a "%no" left of
    // 300 to 440.
    closeButton_->SetPosition(n.left + boxWidth_ - f.width, n.top + boxHeight_ - f.height, 0);
  }
}

bool AvgCommonMsgBox::IsFinished() {
  // The clock counts only once the open effect has ended; a display time of 0 never times out.
  if (displayClock_.GetMark() == kClockStarted && displayMs_ != 0) {
    if (displayClock_.GetTime() > displayMs_) return true;
    // The notice's time-up is due even if nothing moves on the screen meanwhile.
    displayClock_.NoteChangeAt(displayMs_ + 1);
  }
  // Kind 1 with a close button ends only on that button; otherwise any input ends it, and without
  // an input singleton this returns false.
  if (kind_ == 1 && closeButton_) return closeButton_->IsOn();
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  return input && input->IsAnyPressed();
}

void AvgCommonMsgBox::OnEnterRoot() {
  VeskScWindow::OnEnterRoot();
  // The frame and the text join the tree only here, the frame at order 0 under the text at 1.
  if (frame_) AddChild(frame_.get(), 0);
  if (text_) AddChild(text_.get(), 1);
}

void AvgCommonMsgBox::UpdateEffect(std::int32_t ms) {
  const std::string effect = GetEffectName();
  if (effect.empty()) return;
  if (effect == "open") {
    // A linear fade-in over 300 ms while selected; at its end the display clock starts from 0.
    if (ms < kBoxOpenMs) {
      SetSelected(true);
      SetAlpha(static_cast<std::uint8_t>(EaseInt(VESK_EASE_LINEAR, kBoxOpenMs, ms, 0, 255)));
    } else {
      displayClock_.Set(0, kClockStarted);
      SetSelected(false);
      SetAlpha(255);
      ResetEffect();
    }
  } else if (effect == "close") {
    // A linear fade-out over 200 ms; the box stays selected after it ends.
    if (ms < kNoticeCloseMs) {
      SetSelected(true);
      SetAlpha(static_cast<std::uint8_t>(EaseInt(VESK_EASE_LINEAR, kNoticeCloseMs, ms, 255, 0)));
    } else {
      SetAlpha(0);
      ResetEffect();
    }
  } else {
    ResetEffect();
  }
}

AvgCommonYesNo::AvgCommonYesNo() { SetFlags(kBoxJobFlags); }

AvgCommonYesNo::~AvgCommonYesNo() = default;

void AvgCommonYesNo::OnEnterRoot() {
  VeskScWindow::OnEnterRoot();
  ref_ptr<IGBg> picture = LoadBg(kQueryFrame, kLoadFlags);
  const FrameLayout f = ReadLayout(picture.get());
  ref_ptr<IGBg> text = MakeTextImage(message_.c_str(), 5, SysFont20, FONTID_System10);
  std::int32_t tw = 0, th = 0;
  if (text) text->GetSize(&tw, &th);

  const std::int32_t textWidth = f.text.right - f.text.left;
  const std::int32_t textHeight = f.text.bottom - f.text.top;
  // The frame is never narrower than the picture, and a wider text adds the picture's margins: a
  // picture 400 wide with a text area 360 wide and a text 500 wide gives 540.
  const std::int32_t width = f.width > tw + (f.width - textWidth) ? f.width : tw + (f.width - textWidth);
  // The text area's height, taken down to a multiple of 4, gives way to the text's.
  const std::int32_t rows = textHeight >= 0 ? textHeight / 4 : -((-textHeight + 3) / 4);
  const std::int32_t height = f.height + th - 4 * rows;
  ref_ptr<IGBg> image;
  if (picture) {
    // The borders outside "%zoom" keep their size while the middle stretches.
    const FrameBorders borders{f.zoom.left, f.zoom.top, f.width - f.zoom.right, f.height - f.zoom.bottom};
    image = MakeFrameImage(picture.get(), nullptr, width, height, borders, true, true);
  }
  // The text is drawn into the frame image itself at the text area's corner, so the box has no
  // separate text sprite.
  if (image && text) image->Blt(text.get(), f.text.left, f.text.top, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  frame_->SetImage(image.get());
  if (image) frame_->SetSourceRect(nullptr);
  AddChild(frame_.get(), 0);
  SetSize(frame_->GetSizePtr()->width, frame_->GetSizePtr()->height);

  ref_ptr<IGBg> sheet = LoadBg(kButtonSheet, kLoadFlags);
  if (yes_) yes_->Detach();
  if (no_) no_->Detach();
  yes_ = QueryButton(sheet.get(), kYesPattern);
  no_ = QueryButton(sheet.get(), kNoPattern);
  AddChild(yes_.get(), 1);
  AddChild(no_.get(), 1);
  const BgRect y = LayerRectOrEmpty(picture.get(), "%yes");
  const BgRect n = LayerRectOrEmpty(picture.get(), "%no");
  // As with the notice's close button, each button keeps its offset from the right and bottom
  // edges as the frame grows.
  yes_->SetPosition(y.left + width - f.width, y.top + height - f.height, 0);
  no_->SetPosition(n.left + width - f.width, n.top + height - f.height, 0);
  NavigateToNearest(yes_.get());
  NavigateToNearest(no_.get());
}

void AvgCommonYesNo::UpdateEffect(std::int32_t ms) {
  const std::string effect = GetEffectName();
  if (effect.empty()) {
    SetSelected(false);
  } else if (effect == "open") {
    if (ms < kBoxOpenMs) {
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, kBoxOpenMs, ms, 0, 255));
      // The default button retakes the focus on every open frame; clearing defaultButton_ at the
      // end leaves later frames' focus where the player moves it.
      if (defaultButton_ == 1 && yes_) yes_->TakeFocus();
      if (defaultButton_ == 0 && no_) no_->TakeFocus();
    } else {
      defaultButton_ = -1;
      SetAlpha(255);
      ResetEffect();
    }
  } else if (effect == "close") {
    SetSelected(true);
    // Holds at full alpha for 200 ms, then fades out over 400 ms, selected throughout.
    if (ms < kQueryHoldMs) {
      SetAlpha(255);
      NoteChangeIn(kQueryHoldMs - ms);  // the hold draws nothing; the fade must still start on time
    } else if (ms < kQueryHoldMs + kQueryFadeMs) {
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, kQueryFadeMs, ms - kQueryHoldMs, 255, 0));
    } else {
      SetAlpha(0);
      ResetEffect();
    }
  } else {
    SetSelected(true);
    ResetEffect();
  }
  // No is checked last, so if both buttons read on the answer is No; once answered the box stays
  // selected, even with no effect running.
  if (yes_ && yes_->IsOn()) answer_ = 1;
  if (no_ && no_->IsOn()) answer_ = 0;
  if (answer_ != -1) SetSelected(true);
}

void ShowNotice(const char* text, int kind, int displayMs, int order) {
  ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
  box->SetMessage(text);
  box->Create(kind);
  box->SetDisplayTime(displayMs);
  box->SetPosition(400 - box->GetBoxWidth() / 2, 260 - box->GetBoxHeight() / 2, 0);
  if (VeskRootJob* root = Root()) root->AddChild(box.get(), order);
  RunEffect(box.get(), "open");
  while (!box->IsFinished()) {
    if (IGScPlayer* player = GetScenarioPlayer()) player->ProcessRequest();
    YieldFrame();
  }
  RunEffect(box.get(), "close");
}

bool AskYesNo(const char* text, int defaultButton, int order, const BgPoint* position) {
  ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo);
  box->SetMessage(text);
  box->SetDefaultButton(defaultButton);
  if (VeskRootJob* root = Root()) root->AddChild(box.get(), order);
  // Hidden for one frame so that OnEnterRoot builds the frame and buttons and the size below is
  // known.
  box->SetVisible(false);
  YieldFrame();
  const BgSize size = *box->GetSizePtr();
  if (position) box->SetPosition(position->x, position->y, 0);
  else box->SetPosition((800 - size.width) / 2, (600 - size.height) / 2, 0);
  box->SetVisible(true);
  RunEffect(box.get(), "open");
  while (box->GetAnswer() == -1) {
    IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
    VeskBasicButton* yes = box->GetYesButton();
    VeskBasicButton* no = box->GetNoButton();
    // A held cancel action turns the answer into No: No is set on and Yes off, and the next
    // UpdateEffect records 0.
    if (input && input->GetKeyState(kActionCancel) != 0 && yes && no) {
      yes->SetOn(false);
      no->SetOn(true);
    }
    YieldFrame();
  }
  const bool yes = box->GetAnswer() != 0;
  try {
    RunEffect(box.get(), "close");
  } catch (const VeskAppQuitException&) {
    // The answer stands: a save confirmed as the window closes is still written. Quitting stays
    // requested, so the caller's next frame step ends the run.
    box->Detach();
  }
  return yes;
}
