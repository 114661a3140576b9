/*
 * Runs the logo sequence and the title menu. RunTitleScreen stacks a white box over a hidden
 * backdrop and cross-fades the previous scene to that white. It then reveals the backdrop and the
 * highlight bar under the white and fades the white out over 1200 ms. After that it starts the six
 * button rises 200 ms apart and the bar's fade-in 1400 ms later. Each AvgTitleButton registers its
 * "%sel" row with the shared AvgTitleButtonSelect when built, and calls MoveTo when it gains
 * focus. The menu loop polls the buttons once per frame and returns the result of the one switched
 * on.
 */
#include "adv/game/title_screen.h"

#include <cmath>
#include <string>

#include "adv/game/app_class.h"
#include "adv/widgets/message_box.h"
#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_box.h"
#include "sound/music_mng.h"
#include "storage/open_stream.h"

namespace {

constexpr const char* kTitlePicture = "pic/parts/title/title.pgx";
constexpr const char* kButtonSheet = "pic/parts/title/btn.pgx";
constexpr int kButtonCount = 6;
constexpr int kGalleryButton = 4;
constexpr std::int32_t kWhiteFadeMs = 1200;
constexpr std::int32_t kButtonStaggerMs = 200;
constexpr std::int32_t kHighlightDelayMs = 1400;

VeskRootJob* Root() { return VeskIfSingleton<VeskRootJob>::Get(SID_RootJob); }

ref_ptr<IGBg> TitlePicture() { return LoadBg(kTitlePicture, kLoadFlags); }

void ShowPicture(VeskSpriteBg* sprite, const char* path) {
  ref_ptr<IGBg> picture = LoadBg(path, kLoadFlags);
  sprite->SetImage(picture.get());
  if (picture) sprite->SetSourceRect(nullptr);
}

}  // namespace

AvgTitleButtonSelect::AvgTitleButtonSelect() {
  bar_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  ShowPicture(bar_.get(), "pic/parts/title/sel.pgx");
  ref_ptr<IGBg> title = TitlePicture();
  // Rectangle 0 of "%sel" gives the bar's column and its starting row, so the bar rests on button
  // 0's row until a button takes focus.
  const BgRect row = LayerRectOrEmpty(title.get(), "%sel", 0);
  bar_->SetPosition(row.left, row.top, 0);
  bar_->SetAlpha(0);
  x_ = row.left;
  fromY_ = toY_ = row.top;
  AddChild(bar_.get(), 0);
}

AvgTitleButtonSelect::~AvgTitleButtonSelect() = default;

void AvgTitleButtonSelect::Register(std::int32_t buttonIndex, std::int32_t rowTop) {
  indexes_.push_back(buttonIndex);
  rowTops_.push_back(rowTop);
}

// The glide starts from where the bar is drawn now, not from the previous target, so a focus
// change in mid-glide carries on from the current y.
void AvgTitleButtonSelect::MoveTo(std::int32_t buttonIndex) {
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (indexes_[i] != buttonIndex) continue;
    fromY_ = static_cast<std::int32_t>(bar_->GetPosition()->y);
    toY_ = rowTops_[i];
    moveClock_.Set(0, 0);
    return;
  }
}

void AvgTitleButtonSelect::Activate(std::int32_t delayMs) {
  active_ = true;
  fadeClock_.Set(0, 0);
  fadeDelay_ = delayMs;
}

void AvgTitleButtonSelect::Update() {
  if (!active_) return;
  // With a 1400 ms delay, at 1600 ms a is 200 and the alpha is 255 * 200 / 400 = 127. Before the
  // delay it stays 0, and from 400 ms after it, 255.
  const std::int32_t a = fadeClock_.GetTime() - fadeDelay_;
  bar_->SetAlpha(a < 0 ? 0 : a < kFadeMs ? static_cast<std::uint8_t>(255 * a / kFadeMs) : 255);
  const std::int32_t t = moveClock_.GetTime();
  // The glide lasts 300 ms, so past 1000 ms the bar's position is simply left as it is.
  if (t > 1000) return;
  float y = static_cast<float>(toY_);
  // Quarter-sine ease: at t = 150 the bar has covered sin(pi/4), about 71 percent, of the way from
  // fromY_ to toY_.
  if (t < kGlideMs && fromY_ != toY_) {
    if (t < 0) y = static_cast<float>(fromY_);
    else y = static_cast<float>(fromY_ + (toY_ - fromY_) * std::sin(t / double(kGlideMs) * 3.141592 / 2));
  }
  const Vec3f p{static_cast<float>(x_), y, 0};
  bar_->SetPositionVec(&p);
}

AvgTitleButton::AvgTitleButton(std::int32_t index, AvgTitleButtonSelect* highlight, const char* sheetPath)
    : VeskBasicButton(nullptr, VESK_BUTTON_PUSH, false), index_(index), highlight_(highlight) {
  if (ref_ptr<IGBg> sheet = LoadBg(sheetPath, kLoadFlags))
    SetParts(ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(sheet.get(), index, kSixStateCells, true)).get());
  appearance_.Set(0, kParked);
  ref_ptr<IGBg> title = TitlePicture();
  if (highlight_) highlight_->Register(index, LayerRectOrEmpty(title.get(), "%sel", index).top);
}

AvgTitleButton::~AvgTitleButton() = default;

void AvgTitleButton::UpdateLook() {
  VeskBasicButton::UpdateLook();
  const std::int32_t t = appearance_.GetTime();
  switch (appearance_.GetMark()) {
    case kAppearing:
      // Negative time is the stagger delay: the button waits at x 800, past the right edge, on its
      // own row.
      if (t < 0) {
        SetPosition(800, targetY_, 0);
      } else if (t < kRiseMs) {
        // Rises from 40 px below its target up to it while its opacity grows linearly.
        SetPosition(targetX_, targetY_ + EaseInt(VESK_EASE_QUAD_OUT, kRiseMs, t, 40, 0), 0);
        SetAlpha(static_cast<std::uint8_t>(EaseInt(VESK_EASE_LINEAR, kRiseMs, t, 0, 255)));
      } else {
        // Switching to kInPlace stops any further position and alpha changes in this switch.
        appearance_.Set(0, kInPlace);
        SetPosition(targetX_, targetY_, 0);
        SetAlpha(255);
      }
      break;
    case kParked:
      SetPosition(800, 600, 0);
      SetAlpha(0);
      break;
    default:
      break;
  }
  // focusNotified_ makes the bar move once per gain of focus; losing focus rearms it.
  if (!HasFocus()) {
    focusNotified_ = false;
  } else if (!focusNotified_) {
    if (highlight_) highlight_->MoveTo(index_);
    focusNotified_ = true;
  }
}

void AppClass::ShowLogos() {
  ref_ptr<VeskSpriteBg> logo(new VeskSpriteBg);
  ShowPicture(logo.get(), "parts/title/torv.pgx");
  PrepareSceneFade();
  if (VeskRootJob* root = Root()) root->AddChild(logo.get(), 0);
  // Two 1000 ms cross fades: first to the first logo, then, with the same sprite given the second
  // picture, on to the second logo.
  RunSceneFade(CosineCrossFade().get(), 1000);
  PrepareSceneFade();
  ShowPicture(logo.get(), "parts/title/qel.pgx");
  RunSceneFade(CosineCrossFade().get(), 1000);
  // The second logo stays on screen as the old picture of the next fade.
  PrepareSceneFade();
}

int AppClass::RunTitleScreen(int) {
  // Only held open while the title is up.
  ref_ptr<IGStream> archive = OpenStream("pic/tavelo.dat");
  // A missing archive only raises a warning; the title still runs.
  if (!archive) g_WarningBox.Printf("%s", SJ("pic/tavelo.dat を開けません"));
  if (IGMusicMng* music = GetMusicMng()) music->PlayFile("music/bgm_03.wav", 1, 0, 0, 0);
  PrepareSceneFade();

  VeskRootJob* root = Root();
  ref_ptr<IGBg> title = TitlePicture();
  ref_ptr<VeskSpriteBox> white(new VeskSpriteBox);
  white->SetSize(800, 600);
  white->SetColour(0xFFFFFFFFu);
  ref_ptr<VeskSpriteBg> backdrop(new VeskSpriteBg);
  backdrop->SetImage(title.get());
  if (title) backdrop->SetSourceRect(nullptr);
  backdrop->SetVisible(false);
  ref_ptr<AvgTitleButtonSelect> highlight(new AvgTitleButtonSelect);
  highlight->SetVisible(false);
  ref_ptr<AvgTitleButton> buttons[kButtonCount];
  for (int i = 0; i < kButtonCount; ++i) {
    buttons[i] = ref_ptr<AvgTitleButton>(new AvgTitleButton(i, highlight.get(), kButtonSheet));
    buttons[i]->SetVisible(false);
    const BgRect place = LayerRectOrEmpty(title.get(), "%btn", i);
    buttons[i]->SetTarget(place.left, place.top);
  }
  // The white box at depth 500 covers the backdrop, buttons and bar, so they can be made visible
  // beneath it before it fades.
  if (root) {
    root->AddChild(white.get(), 500);
    root->AddChild(backdrop.get(), 110);
    root->AddChild(highlight.get(), 209);
    for (auto& button : buttons) root->AddChild(button.get(), 200);
  }
  // The gallery is enabled for any non-zero exit count, negative ones included.
  buttons[kGalleryButton]->SetEnabled(GetExitCount() != 0);

  // This fade brings in the white box; the backdrop and bar stay hidden until it ends.
  RunSceneFade(CosineCrossFade().get(), 600);
  YieldFrame();
  backdrop->SetVisible(true);
  highlight->SetVisible(true);
  VeskTimeCounter fade;
  fade.Set(0, 0);
  for (;;) {
    YieldFrame();
    const std::int32_t t = fade.GetTime();
    // Linear fade: at t = 600 the alpha is 255 * (1 - 0.5) = 127. The loop ends on the first frame
    // that sets 0.
    const int alpha = t < 0 ? 255 : t >= kWhiteFadeMs ? 0 : static_cast<int>(255 * (1 - t / double(kWhiteFadeMs)));
    white->SetAlpha(static_cast<std::uint8_t>(alpha));
    if (alpha == 0) break;
  }
  VeskKeyNavigation nearest;
  // kNavSearch in every direction lets the arrow keys find the nearest button.
  nearest.left = nearest.right = nearest.up = nearest.down = kNavSearch;
  for (int i = 0; i < kButtonCount; ++i) {
    buttons[i]->SetVisible(true);
    buttons[i]->SetKeyNavigation(&nearest);
    // Button i starts rising 200 * i ms from now. Button 5 starts at 1000 ms and is in place at
    // 1400 ms, when the bar starts to fade in.
    buttons[i]->StartAppearance(kButtonStaggerMs * i);
  }
  highlight->Activate(kHighlightDelayMs);

  int result = 0;
  do {
    // If several buttons are on in the same frame, the last one in order gives the result.
    for (int i = 0; i < kButtonCount; ++i) {
      if (!buttons[i]->IsOn()) continue;
      result = kTitleResults[i];
      if (i == 0) buttons[i]->SetOn(false);
    }
    YieldFrame();
  } while (result == 0);
  PrepareSceneFade();
  return result;
}
