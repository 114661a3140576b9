/*
 * Shows a choice as a drum of picture panels on a flattened ellipse. The panels turn with the
 * arrows or the mouse wheel, and a frame button over the front panel picks it. SelectDrum is
 * driven by clock_ through the states ENTERING, READY, TURNING and LEAVING, and each update places
 * every panel from the eased angle, radius, scale, shift and opacity. RunSelectDrum drives the
 * whole scene in frame steps: it fades in a dimmed background and waits for the drum to enter. It
 * then polls input until PollChoice returns an index, lets the drum leave, stores the choice in
 * the player's %jump% flag and fades out.
 */
#include "adv/game/select_drum.h"

#include <cmath>

#include "adv/widgets/scenario_player.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/virtual_keys.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_pattern.h"

namespace {

constexpr std::int32_t kMoveMs = 1600;  // entering and leaving
constexpr std::int32_t kTurnMs = 600;
// Angle between neighbouring panels: a full turn divided by kPanelCount.
constexpr float kStep = 6.283f / SelectDrum::kPanelCount;
constexpr float kQuarterTurn = 1.570795f;
constexpr PatternCells kButtonCells{0, 1, 2, 3, -1, -1};

// One panel per entry, created in this order; index_ counts into this order.
const char* const kPanelPictures[SelectDrum::kPanelCount] = {
    "pic/parts/select/thumb_web1a.pgx",    "pic/parts/select/thumb_web1b.pgx",
    "|arc2.v2/parts/select/thumb_web2a.pgx", "|arc2.v2/parts/select/thumb_web2b.pgx",
    "pic/parts/select/thumb_web3a.pgx",    "pic/parts/select/thumb_web3b.pgx",
};

// Builds a push button drawn from the sheet's cells. A missing sheet still yields a button, just
// without a look; clickOnRelease is false for the frame and true for the arrows.
ref_ptr<VeskBasicButton> ArrowButton(const char* path, bool clickOnRelease) {
  ref_ptr<IGBg> sheet = LoadBg(path, kLoadFlags);
  ref_ptr<VeskSpritePattern> look;
  if (sheet) look = ref_ptr<VeskSpritePattern>(new VeskSpritePattern(sheet.get(), 0, kButtonCells));
  ref_ptr<VeskBasicButton> button(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, clickOnRelease));
  const VeskKeyNavigation navigation{-1, -1, -1, -1, 0};
  button->SetKeyNavigation(&navigation);
  return button;
}

// Angle for a turn of pending steps: one step of +1 gives -kStep, which moves the next panel to
// the front.
float TurnTarget(std::int32_t pending) {
  return -(static_cast<float>(pending) / SelectDrum::kPanelCount) * 3.14159f * 2;
}

}  // namespace

DrumPanel::DrumPanel(const char* path) : picture_(LoadBg(path, kLoadFlags)) {
  inner_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  AddChild(inner_.get(), 0);
}

DrumPanel::~DrumPanel() = default;

// Draws the picture onto a transparent card as a quad narrowed by sin(a) and sheared by cos(a), so
// the panel seems to turn about its vertical axis; the card is 0.2 W taller to hold the shear. For
// example, W 200, H 150 and a = pi/2 give S 100 and C near 0: a flat, full-width image at y
// 20..170 of a 200 x 190 card. a = 0 gives zero width.
void DrumPanel::SetAngle(float a) {
  // Without a picture, or when the card cannot be made, the panel keeps its previous image.
  if (!picture_) return;
  std::int32_t W = 0, H = 0;
  picture_->GetSize(&W, &H);
  const float h = static_cast<float>(W / 2);
  const float S = std::sin(a) * h;
  const float C = std::cos(a) * h * 0.2f;
  ref_ptr<IGBg> card =
      CreateBlankBg(W, static_cast<std::int32_t>(0.2f * static_cast<float>(W) + static_cast<float>(H)), true, false);
  if (!card || !card->GetPixels()) return;
  card->Fill(0, nullptr);
  const float fH = static_cast<float>(H), top = 0.2f * h;
  auto T = [](float v) { return static_cast<std::int32_t>(v); };
  const BgPoint src[4] = {{0, 0}, {T(2 * h), 0}, {0, H}, {W, H}};
  const BgPoint dst[4] = {{T(h - S), T(top - C)},
                          {T(h + S), T(top + C)},
                          {T(h - S), T(top - C + fH)},
                          {T(h + S), T(top + C + fH)}};
  card->BltQuad(picture_.get(), src, dst, 255, nullptr, false, BG_BLEND_NORMAL);
  inner_->SetImage(card.get());
  // Shifts up by 0.1 W, half of the extra card height.
  inner_->SetPosition(0, T(-0.1f * static_cast<float>(W)), 0);
  inner_->ResetTransform(true);
  // Scale is 1.0 when the panel faces the front (sin a = 1) and falls to 0.6 when it faces the
  // back.
  inner_->SetTransformScale(0.8f + 0.2f * std::sin(a), 0.8f + 0.2f * std::sin(a));
  inner_->GetTransform().Apply(inner_.get());
}

SelectDrum::SelectDrum() {
  clock_.Set(0, ENTERING);
  // The frame is a push button that fires on press; Update shows it only over the front panel in
  // READY.
  frame_ = ArrowButton("pic/parts/select/thumb.pgx", false);
  AddChild(frame_.get(), 0);
  ref_ptr<IGBg> thumb = LoadBg("pic/parts/select/thumb.pgx", kLoadFlags);
  VeskBgInfo info(thumb.get());
  BgRect r{0, 0, 0, 0};
  if (thumb && SUCCEEDED(info.GetLayerRect("%thumb", 0, &r))) {
    // The negated %thumb origin: adding it to a panel's position places the frame so that its
    // %thumb area covers the panel. Without that layer the offsets are left unchanged.
    thumbX_ = -r.left;
    thumbY_ = -r.top;
  }
}

SelectDrum::~SelectDrum() = default;

// Adds one panel per picture up to kPanelCount. count_ is kept, so a later call adds none once the
// drum is full. It then restarts the entering animation with index_ at 0; the argument is unused.
void SelectDrum::CreatePanels(std::int32_t) {
  for (const char* path : kPanelPictures) {
    if (count_ == kPanelCount) break;
    ref_ptr<DrumPanel> panel(new DrumPanel(path));
    AddChild(panel.get(), 0);
    panels_[count_++] = panel;
  }
  index_ = 0;
  duration_ = kMoveMs;
  clock_.Set(0, ENTERING);
}

void SelectDrum::Leave() {
  duration_ = kMoveMs;
  clock_.Set(0, LEAVING);
}

// Only READY and TURNING accept turns. From READY the angle runs from 0 to TurnTarget(steps).
// During a turn the steps accumulate and the ease restarts from the current angle, so each queued
// step gets a fresh 600 ms.
void SelectDrum::Rotate(std::int32_t steps) {
  const State state = GetState();
  if (state == READY) {
    pending_ = steps;
    clock_.Set(0, TURNING);
    start_ = 0;
    current_ = 0;
    duration_ = kTurnMs;
    target_ = TurnTarget(pending_);
  } else if (state == TURNING) {
    // With unit steps pending_ stays within -5..5: once it reaches 5 or -5, further calls in
    // either direction are ignored until the turn ends.
    if (pending_ >= 5 || pending_ < -4) return;
    pending_ += steps;
    clock_.Set(0, TURNING);
    start_ = current_;
    target_ = TurnTarget(pending_);
  }
}

// Reports index_ once per press of the frame and clears its on flag. The frame is enabled only
// while Update shows it, so no choice can fire while the drum moves.
std::int32_t SelectDrum::PollChoice() {
  if (frame_->IsEnabled() && frame_->IsOn()) {
    frame_->SetOn(false);
    return index_;
  }
  return -1;
}

// Puts the panel on an ellipse squashed to 0.2 vertically, with theta 0 at the front bottom. With
// radius 360 and theta 0 it lands at x 200, y 222, while theta pi gives y 78. The card angle is
// theta plus a quarter turn, so the front panel faces flat.
void SelectDrum::Place(DrumPanel* panel, float theta, std::int32_t radius, std::int32_t shift) {
  const float R = static_cast<float>(radius);
  const auto x = static_cast<std::int32_t>(std::sin(theta) * R + 400 - 200);
  const auto y = static_cast<std::int32_t>(std::cos(theta) * R * 0.2f + 300 - 150 + static_cast<float>(shift));
  panel->SetPosition(x, y, 0);
  panel->SetAngle(theta + kQuarterTurn);
  // Nearer panels (lower on the ellipse) draw over farther ones.
  AddChild(panel, y);
}

void SelectDrum::Scale(VeskSprite* sprite, float scale) {
  sprite->ResetTransform(true);
  sprite->SetTransformScale(scale, scale);
  sprite->GetTransform().Apply(sprite);
}

void SelectDrum::HideFrame() {
  frame_->SetEnabled(false);
  frame_->SetVisible(false);
  frame_->SetOn(false);
}

// Runs once per update from clock_'s time and state. The frame is hidden at the end unless the
// READY branch showed it during this update.
void SelectDrum::Update() {
  if (count_ == 0) {
    HideFrame();
    return;
  }
  const std::int32_t t = clock_.GetTime(), d = duration_, n = count_;
  const State state = GetState();
  bool frameShown = false;
  if (state == ENTERING) {
    const bool done = t > d;
    const std::int32_t at = done ? d : t;
    // Entering spins in from -18.849 (three turns) to 0 while the radius shrinks from 1440 to 360,
    // scale goes from 2 to 1, shift from 200 to 0, and opacity rises. t is clamped to d, so the
    // last frame lands exactly on the READY layout.
    const float base = EaseFloat(VESK_EASE_QUAD_OUT, d, at, -18.849f, 0);
    const auto radius = static_cast<std::int32_t>(EaseFloat(VESK_EASE_QUAD_OUT, d, at, 1440, 360));
    const float scale = EaseFloat(VESK_EASE_QUAD_OUT, d, at, 2, 1);
    const auto shift = static_cast<std::int32_t>(EaseFloat(VESK_EASE_QUAD_OUT, d, at, 200, 0));
    const auto opacity = static_cast<std::int32_t>(EaseFloat(VESK_EASE_SINE_OUT, d, at, 0, 255));
    for (std::int32_t i = 0; i < n; ++i) {
      DrumPanel* panel = panels_[i].get();
      // Raw indices are used because CreatePanels reset index_ to 0.
      Place(panel, base + static_cast<float>(i) * kStep, radius, shift);
      Scale(panel, scale);
      panel->SetAlpha(static_cast<std::uint8_t>(opacity));
    }
    if (done) clock_.Set(0, READY);
  } else if (state == READY) {
    // pending_ is cleared so that a turn started from READY begins with only its own steps.
    pending_ = 0;
    // Panels at or past kChoosable can reach the front but never get the frame; once chosen_ is
    // set after leaving, no panel gets it.
    if (!chosen_ && index_ < kChoosable) {
      DrumPanel* front = panels_[index_].get();
      frame_->SetEnabled(true);
      frame_->SetVisible(true);
      // Re-adding at depths 1000 and 1001 lifts the frame, and the front panel above it, over
      // every other panel, whose depth is its y.
      AddChild(frame_.get(), 1000);
      AddChild(front, 1001);
      const Vec3f* p = front->GetPosition();
      frame_->SetPosition(static_cast<std::int32_t>(static_cast<float>(thumbX_) + p->x),
                          static_cast<std::int32_t>(p->y + static_cast<float>(thumbY_)), 0);
      frameShown = true;
    }
  } else if (state == TURNING) {
    const bool done = t >= d;
    // current_ is kept so that a turn queued mid-turn starts from this angle.
    current_ = done ? target_ : EaseFloat(VESK_EASE_COSINE, d, t, start_, target_);
    for (std::int32_t i = 0; i < n; ++i)
      Place(panels_[(i + index_) % n].get(), current_ + static_cast<float>(i) * kStep, 360, 0);
    if (done) {
      clock_.Set(0, READY);
      // After turning by pending steps, the layout at angle 0 equals the one just reached, so
      // index_ moves by pending_ and wraps. With six panels, index 0 and pending -1 give 5.
      index_ += pending_;
      while (index_ < 0) index_ += n;
      index_ %= n;
    }
  } else if (state == LEAVING) {
    const bool done = t >= d;
    // Leaving spins one turn out: the radius grows from 360 to 1440, scale goes from 1 to 2, the
    // panels rise by 200 and opacity falls to 0.
    const float base = EaseFloat(VESK_EASE_SINE_IN, d, t, 0, 6.283f);
    const auto radius = static_cast<std::int32_t>(EaseFloat(VESK_EASE_SINE_IN, d, t, 360, 1440));
    const float scale = EaseFloat(VESK_EASE_SINE_IN, d, t, 1, 2);
    const auto shift = static_cast<std::int32_t>(EaseFloat(VESK_EASE_SINE_IN, d, t, 0, -200));
    const auto opacity = static_cast<std::int32_t>(255 * (1 - EaseFloat(VESK_EASE_SINE_OUT, d, t, 0, 1)));
    for (std::int32_t i = 0; i < n; ++i) {
      DrumPanel* panel = panels_[(i + index_) % n].get();
      Place(panel, base + static_cast<float>(i) * kStep, radius, shift);
      Scale(panel, scale);
      panel->SetAlpha(static_cast<std::uint8_t>(opacity));
    }
    if (done) {
      // READY with chosen_ set ends the wait in RunSelectDrum and keeps the frame hidden.
      clock_.Set(0, READY);
      chosen_ = true;
    }
  }
  if (!frameShown) HideFrame();
}

// Blocks in frame steps until a panel is chosen, writes the chosen index to the player's %jump%
// flag and returns true. Scenario requests stay off for the whole run.
bool RunSelectDrum() {
  IGScPlayer* player = GetScenarioPlayer();
  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  if (player) player->EnableRequests(false);
  ref_ptr<IGBg> layout = LoadBg("pic/parts/select/layout.pgx", kLoadFlags);
  // PrepareSceneFade comes before each scene change and RunSceneFade after it, each pair
  // cross-fading over 1000 ms.
  PrepareSceneFade();

  ref_ptr<VeskSpriteBg> background(new VeskSpriteBg);
  background->SetImage(LoadBg("pic/bg/bg029a.jpg", kLoadFlags).get());
  // The background is drawn at half opacity behind the drum.
  background->SetAlpha(128);
  if (root) root->AddChild(background.get(), 0);
  {
    ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
    RunSceneFade(fade.get(), 1000);
  }

  ref_ptr<SelectDrum> drum(new SelectDrum);
  if (root) root->AddChild(drum.get(), 100);
  drum->CreatePanels(0);
  // Waits for the entering animation to reach READY before the arrows appear.
  do YieldFrame();
  while (drum->GetState() != SelectDrum::READY);

  VeskBgInfo info(layout.get());
  ref_ptr<VeskBasicButton> left = ArrowButton("pic/parts/select/left.pgx", true);
  ref_ptr<VeskBasicButton> right = ArrowButton("pic/parts/select/right.pgx", true);
  BgRect r{0, 0, 0, 0};
  if (layout && SUCCEEDED(info.GetLayerRect("%left", 0, &r))) left->SetPosition(r.left, r.top, 0);
  if (layout && SUCCEEDED(info.GetLayerRect("%right", 0, &r))) right->SetPosition(r.left, r.top, 0);
  if (root) {
    root->AddChild(left.get(), 200);
    root->AddChild(right.get(), 200);
  }

  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  std::int32_t choice = -1;
  for (;;) {
    // Left or wheel down turns by +1, and right or wheel up turns by -1. Both are read every
    // frame, and presses during a turn queue up.
    if (left->IsOn() || (input && (input->GetKeyState(VK_WHEEL_DOWN) & kKeyRepeat))) {
      left->SetOn(false);
      drum->Rotate(1);
    }
    if (right->IsOn() || (input && (input->GetKeyState(VK_WHEEL_UP) & kKeyRepeat))) {
      right->SetOn(false);
      drum->Rotate(-1);
    }
    choice = drum->PollChoice();
    if (choice != -1) break;
    YieldFrame();
  }

  // Leave starts the exit animation; the loop below then waits until LEAVING sets READY again.
  drum->Leave();
  if (player) player->SetFlag("%jump%", choice);
  left->Detach();
  right->Detach();
  do YieldFrame();
  while (drum->GetState() != SelectDrum::READY);

  PrepareSceneFade();
  background->Detach();
  drum->Detach();
  left->Detach();
  right->Detach();
  {
    ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
    RunSceneFade(fade.get(), 1000);
  }
  if (player) player->EnableRequests(true);
  return true;
}
