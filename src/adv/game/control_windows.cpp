/*
 * Builds the toolbar's pop-out control windows: a background picture and up to four buttons placed
 * from a shared layout sheet. UpdateEffect slides a window in on "open" and out on "close", moving
 * it horizontally from its base position. When no effect runs, the subclass's OnIdle turns a
 * pressed button into an action and switches the button off. The autoplay window posts an end
 * request or sets the director's end flag, and the history window sets one input flag in the local
 * database. AfterEffect runs after every step; the history window uses it to enable buttons from
 * the database.
 */
#include "adv/game/control_windows.h"

#include <algorithm>

#include "adv/widgets/scenario_player.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_pattern.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"

namespace {

constexpr const char* kToolbarLayout = "pic/parts/toolbar/toolbar.pgx";
constexpr const char* kSheet = "pic/parts/toolbar/buttons.pgx";
constexpr std::int32_t kSlideMs = 200;

ref_ptr<VeskBasicButton> PlainButton(IGBg* sheet, std::int32_t entry) {
  // A push button showing six consecutive cells of the sheet, one per button state.
  ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(sheet, entry, PatternCells{0, 1, 2, 3, 4, 5}));
  return ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, false));
}

BgRect LayoutRect(VeskBgInfo& info, const char* layer, std::int32_t n) {
  BgRect r{0, 0, 0, 0};
  // A layer that can't be read gives an all-zero rect.
  if (FAILED(info.GetLayerRect(layer, n, &r))) r = BgRect{0, 0, 0, 0};
  return r;
}

}  // namespace

AvgControlWin::AvgControlWin(const char* background, const char* windowLayer, const char* buttonLayer,
                             std::int32_t firstEntry, std::int32_t count, std::int32_t distance,
                             AvgControlButtonMaker maker)
    : count_(std::clamp(count, 0, 4)), distance_(distance) {
  background_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  ref_ptr<IGBg> picture = LoadBg(background, 5);
  if (picture) background_->SetImage(picture.get());
  AddChild(background_.get(), 0);
  // Hidden until an "open" effect shows it.
  SetVisible(false);

  ref_ptr<IGBg> layout = LoadBg(kToolbarLayout, 5);
  VeskBgInfo info(layout.get());
  const BgRect window = LayoutRect(info, windowLayer, 0);
  ref_ptr<IGBg> sheet = LoadBg(kSheet, 5);
  for (std::int32_t i = 0; i < count_; ++i) {
    buttons_[i] = maker ? maker(sheet.get(), firstEntry + i) : PlainButton(sheet.get(), firstEntry + i);
    if (!buttons_[i]) continue;
    const BgRect r = LayoutRect(info, buttonLayer, i);
    // Button layers are measured from the window layer's corner, and each button's origin is its
    // centre.
    buttons_[i]->SetPosition(r.left - window.left, r.top - window.top, 0);
    buttons_[i]->SetOrigin((r.right - r.left) / 2, (r.bottom - r.top) / 2, 0);
    AddChild(buttons_[i].get(), 0);
  }
}

AvgControlWin::~AvgControlWin() = default;

bool AvgControlWin::Covers(const BgPoint& point) {
  const SpriteDrawState* drawn = background_->GetDrawState();
  // Hits count only once the background has been drawn and is visible.
  return drawn->computed && drawn->visible && background_->HitTest(&point);
}

void AvgControlWin::Place(std::int32_t offset) {
  SetPosition(static_cast<std::int32_t>(base_[0] + static_cast<float>(offset)), static_cast<std::int32_t>(base_[1]), 0);
}

void AvgControlWin::UpdateEffect(std::int32_t elapsed) {
  const std::string name = GetEffectName();
  if (name.empty()) {
    Place(0);
    OnIdle();
  } else if (name == "open") {
    SetVisible(true);
    // The offset works out to distance times d squared. With a distance of 150, it is 150 at 0 ms,
    // 37 at 100 ms and 0 at 200 ms.
    const float d = static_cast<float>(std::clamp(elapsed, 0, kSlideMs) - kSlideMs) / kSlideMs;
    const float e = 1.0f - d * d;
    std::int32_t offset = static_cast<std::int32_t>(static_cast<float>(distance_) * (1.0f - e));
    // Past 200 ms the window snaps to its base and the effect ends.
    if (static_cast<std::uint32_t>(elapsed) > static_cast<std::uint32_t>(kSlideMs)) {
      offset = 0;
      ResetEffect();
    }
    Place(offset);
  } else if (name == "close") {
    // Eases from the base out to the full distance. After 200 ms the window hides and leaves its
    // parent.
    const std::int32_t offset = EaseInt(VESK_EASE_QUAD_OUT, kSlideMs, elapsed, 0, distance_);
    Place(offset);
    if (elapsed > kSlideMs) {
      SetVisible(false);
      ResetEffect();
      Detach();
    }
  } else {
    // Unknown effect names are cleared.
    ResetEffect();
  }
  AfterEffect();
}

AvgAutoplayWin::AvgAutoplayWin(AvgControlButtonMaker maker)
    : AvgControlWin("pic/parts/toolbar/auto_win.pgx", "%auto_win", "%auto_btn", 17, 2, 150, maker) {}

AvgAutoplayWin::~AvgAutoplayWin() = default;

void AvgAutoplayWin::OnIdle() {
  IGScPlayer* player = GetScenarioPlayer();
  VeskBasicButton* stop = GetButton(BUTTON_STOP);
  VeskBasicButton* next = GetButton(BUTTON_NEXT);
  // Stop is checked before next, so only one press is handled per frame.
  if (stop && stop->IsOn()) {
    if (player) player->PostRequest("autoplay_end", nullptr);
    stop->SetOn(false);
  } else if (next && next->IsOn()) {
    if (auto* director = dynamic_cast<VeskScDirector*>(player ? player->GetDirector() : nullptr))
      director->SetEndFlag();
    next->SetOn(false);
  }
}

AvgHistoryWin::AvgHistoryWin(AvgControlButtonMaker maker)
    : AvgControlWin("pic/parts/toolbar/his_win.pgx", "%his_win", "%his_btn", 13, 4, 280, maker) {}

AvgHistoryWin::~AvgHistoryWin() = default;

void AvgHistoryWin::OnIdle() {
  static constexpr const char* kInputs[4] = {"/system/history/input/prev", "/system/history/input/stop",
                                             "/system/history/input/play", "/system/history/input/next"};
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* local = player ? player->GetLocalDB() : nullptr;
  // Only the first pressed button is acted on; any other stays on until a later frame.
  for (std::int32_t i = 0; i < 4; ++i) {
    VeskBasicButton* button = GetButton(i);
    if (!button || !button->IsOn()) continue;
    if (local) local->GetLong(kInputs[i])->Set(1);
    button->SetOn(false);
    break;
  }
}

void AvgHistoryWin::AfterEffect() {
  // The enable node is fetched once and then held. Until a local database exists, no button's
  // enabled state changes.
  if (!enable_) {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* local = player ? player->GetLocalDB() : nullptr;
    if (!local) return;
    enable_ = ref_ptr<IGCDBNode>(local->GetNode("/system/history/enable"));
  }
  const struct {
    std::int32_t button;
    const char* item;
  } rules[] = {{BUTTON_PLAY, "voice"}, {BUTTON_PREV, "prev"}, {BUTTON_NEXT, "next"}};
  for (const auto& rule : rules)
    if (VeskBasicButton* button = GetButton(rule.button)) button->SetEnabled(ReadDbLong(enable_.get(), rule.item) == 1);
}
