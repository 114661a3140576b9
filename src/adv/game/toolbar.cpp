/*
 * Builds and drives the in-game toolbar: a bar picture carrying zooming buttons, a volume slider
 * and tips, placed from the "%bar", "%f_btn" and "%volume" rectangles of the layout picture. Each
 * Update gathers input and player state into a FrameState and settles a pending quick save. It
 * then enables the buttons and turns clicks, slider drags and function keys into player requests
 * or global database writes. Last, it steps the slide-in and slide-out phase and opens or closes
 * the autoplay and history windows. The sound toggle and the slider follow the database on every
 * frame in which the user did not change them.
 */
#include "adv/game/toolbar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "adv/game/save_slot.h"
#include "adv/game/toolbar_tips.h"
#include "adv/widgets/frame_input.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_pattern.h"
#include "scenario/db_read.h"

namespace {

constexpr float kZoomScale = 1.66f;
constexpr std::int32_t kZoomInMs = 40;
constexpr std::int32_t kZoomOutMs = 100;
constexpr std::int32_t kSlideInMs = 200;
constexpr std::int32_t kSlideOutMs = 300;
constexpr std::int32_t kLeaveMs = 500;
constexpr std::int32_t kVolumeMin = -10;
constexpr std::int32_t kVolumeMax = 0;
constexpr int kF1 = 112;
constexpr const char* kQuickSaveFile = "save/quick.sav";

IGCDBNode* GlobalDB() {
  IGScPlayer* player = GetScenarioPlayer();
  return player ? player->GetGlobalDB() : nullptr;
}

// A null layout or a failed lookup yields an empty rectangle at the origin.
BgRect LayoutRect(IGBg* layout, const char* layer, std::int32_t n) {
  BgRect r{0, 0, 0, 0};
  if (layout && FAILED(GetImageLayerRect(layout, layer, n, &r))) r = BgRect{0, 0, 0, 0};
  return r;
}

// The two 32-bit halves become one stamp that is only compared for change; the bool tells whether
// the lookup found the file.
bool QuickSaveFileTime(std::uint64_t* time) {
  std::uint32_t low = 0, high = 0;
  const bool found = LookUpFileTime(kQuickSaveFile, &low, &high);
  *time = static_cast<std::uint64_t>(high) << 32 | low;
  return found;
}

ref_ptr<VeskBasicButton> ZoomingButton(IGBg* sheet, std::int32_t entry) {
  return ref_ptr<VeskBasicButton>(new AvgToolBarButton(sheet, entry));
}

// grow widens the rectangle on every side, and the edges count as inside.
bool Inside(const BgPoint& p, const BgRect& r, std::int32_t grow) {
  return p.x >= r.left - grow && p.x <= r.right + grow && p.y >= r.top - grow && p.y <= r.bottom + grow;
}

// A part's place inside the bar. The layout gives one place per button and slider, drawn on one
// of its two bars; on the other bar the part keeps the same place relative to the bar, so the
// buttons ride on a top bar instead of staying at the foot of the screen.
BgPoint PlaceOnBar(const BgRect& place, const BgRect& inUse, const BgRect& other) {
  auto on = [&place](const BgRect& bar) {
    return place.left >= bar.left && place.left < bar.right && place.top >= bar.top && place.top < bar.bottom;
  };
  // A place on the bar in use, or on neither bar, is taken relative to the bar in use. Example:
  // top bar (0,0)-(800,60), bottom bar (0,540)-(800,600), place (120,560): only the bottom bar
  // holds it, so the result is (120,20), the same offset on the top bar.
  const BgRect& bar = on(inUse) || !on(other) ? inUse : other;
  return BgPoint{place.left - bar.left, place.top - bar.top};
}

}  // namespace

AvgToolBarButton::AvgToolBarButton(IGBg* sheet, std::int32_t entry)
    : VeskBasicButton(ref_ptr<AvgPatternSprite>(new AvgPatternSprite(sheet, entry, true)).get(), VESK_BUTTON_PUSH,
                      false) {
  zoom_.Set(0, 0);
}

AvgToolBarButton::~AvgToolBarButton() = default;

void AvgToolBarButton::Update() {
  VeskBasicButton::Update();
  const bool hover = HasFocus();
  const std::int32_t t = zoom_.GetTime();
  // Mark 0 is at rest, 1 grows over 40 ms, 2 holds 1.66, and any other mark shrinks over 100 ms.
  switch (zoom_.GetMark()) {
    case 0:
      scale_ = 1.0f;
      if (hover) zoom_.Set(0, 1);
      break;
    case 1:
      // Losing the pointer while growing snaps back to full size at once, without shrinking.
      if (!hover) {
        zoom_.Set(0, 0);
        scale_ = 1.0f;
      } else if (t > kZoomInMs) {
        zoom_.Set(0, 2);
        scale_ = kZoomScale;
      } else {
        scale_ = EaseFloat(VESK_EASE_QUAD_OUT, kZoomInMs, t, 1.0f, kZoomScale);
      }
      break;
    case 2:
      scale_ = kZoomScale;
      if (!hover) zoom_.Set(0, 3);
      break;
    default:
      // Regaining the pointer while shrinking restarts the grow from scale 1, so the scale drops
      // before it grows again.
      if (hover) {
        zoom_.Set(0, 1);
        scale_ = 1.0f;
      } else if (t > kZoomOutMs) {
        zoom_.Set(0, 0);
        scale_ = 1.0f;
      } else {
        scale_ = EaseFloat(VESK_EASE_QUAD_OUT, kZoomOutMs, t, kZoomScale, 1.0f);
      }
      break;
  }
  VeskSpriteMatrix& transform = GetTransform();
  transform.SetScale(scale_, scale_);
  transform.Apply(this);
}

struct AvgToolBar::FrameState {
  BgPoint pointer{0, 0};
  bool autoOn = false;
  std::int32_t skip = 0;
  bool backlog = false;
  bool memory = false;
  bool force = false;
  FrameInput devices;
};

AvgToolBar::AvgToolBar() {
  SetFlags(VESK_JOB_SPRITE | VESK_JOB_UI | VESK_JOB_MOUSE_STOP);
  layout_ = LoadBg("pic/parts/toolbar/toolbar.pgx", kLoadFlags);

  // "up" is the word this bar was first written with and "top" the one the system menu reads;
  // both mean the top edge so the two never disagree.
  IGCDBNode* global = GlobalDB();
  const std::string where = ReadDbString(global, "/config/screen/toolbar_position");
  // 0 is the top edge and 1 the bottom; any other value, a missing one included, picks the bottom.
  position_ = where == "up" || where == "top" ? 0 : 1;
  pinned_ = ReadDbString(global, "/config/screen/toolbar_fix") == "fix" ? 1 : 0;

  // Rectangle 0 of "%bar" is the bottom bar and 1 the top; the unused one only serves PlaceOnBar.
  barRect_ = LayoutRect(layout_.get(), "%bar", position_ == 1 ? 0 : 1);
  const BgRect& r = barRect_;
  const BgRect otherBar = LayoutRect(layout_.get(), "%bar", position_ == 1 ? 1 : 0);
  shown_ = BgPoint{r.left, r.top};
  // Hidden lies one bar height past the edge: a top bar from y 0 to 60 hides at -60, and a bottom
  // bar from 540 to 600 hides at 600.
  hidden_ = position_ == 1 ? BgPoint{r.left, r.bottom} : BgPoint{r.left, 2 * r.top - r.bottom};
  bar_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  ref_ptr<IGBg> barPicture = LoadBg("pic/parts/toolbar/bar.pgx", kLoadFlags);
  if (barPicture) {
    bar_->SetImage(barPicture.get());
    bar_->SetCell(position_ == 1 ? 0 : 1);
  }
  bar_->SetPosition(0, 0, 0);
  AddChild(bar_.get(), 0);

  sheet_ = LoadBg("pic/parts/toolbar/buttons.pgx", kLoadFlags);
  for (std::int32_t i = 0; i < BUTTON_COUNT; ++i) {
    buttons_[i] = ref_ptr<AvgToolBarButton>(new AvgToolBarButton(sheet_.get(), i));
    AvgToolBarButton* b = buttons_[i].get();
    const BgPoint place = PlaceOnBar(LayoutRect(layout_.get(), "%f_btn", i), r, otherBar);
    b->SetPosition(place.x, place.y, 0);
    const BgSize size = *b->GetSizePtr();
    // Centered horizontally, with the origin on the edge toward the screen border: the bottom for
    // a bottom bar, the top for a top bar.
    b->SetOrigin(size.width / 2, position_ == 1 ? size.height : 0, 0);
    char tip[16];
    std::snprintf(tip, sizeof tip, "toolbar:%d", static_cast<int>(i));
    b->SetTipText(tip);
    AddChild(b, 0);
  }
  // Only sound and pin latch. The other buttons are push buttons, whose on state HandleButtons
  // reads and clears.
  buttons_[BUTTON_SOUND]->SetButtonType(VESK_BUTTON_TOGGLE, false);
  buttons_[BUTTON_PIN]->SetButtonType(VESK_BUTTON_TOGGLE, false);
  if (pinned_) buttons_[BUTTON_PIN]->SetOn(true);
  std::uint64_t ignored = 0;
  // With no quick-save file, quick load starts disabled; from the first Update, EnableButtons
  // decides.
  if (!QuickSaveFileTime(&ignored)) buttons_[BUTTON_QUICK_LOAD]->SetEnabled(false);

  ref_ptr<IGBg> track = LoadBg("pic/parts/toolbar/sld_bar.pgx", kLoadFlags);
  ref_ptr<IGBg> thumb = LoadBg("pic/parts/toolbar/pick.pgx", kLoadFlags);
  ref_ptr<VeskSpritePattern> trackLook(new VeskSpritePattern(track.get(), 0, PatternCells{0, 0, 0, 0, 0, 0}));
  ref_ptr<AvgPatternSprite> thumbLook(new AvgPatternSprite(thumb.get(), 0, true));
  slider_ = ref_ptr<VeskBasicSlider>(new VeskBasicSlider(trackLook.get(), thumbLook.get(), false));
  const BgPoint volume = PlaceOnBar(LayoutRect(layout_.get(), "%volume", 0), r, otherBar);
  slider_->SetPosition(volume.x, volume.y, 0);
  slider_->SetRangeX(kVolumeMin, kVolumeMax, 1);
  lastVolume_ = slider_->GetValueXRounded();
  AddChild(slider_.get(), 0);

  // The bar starts hidden in the HIDDEN phase; StepPhase makes it visible again on each frame it
  // runs.
  SetVisible(false);
  phase_.Set(0, HIDDEN);
  leave_.Set(0, 0);
  tips_ = ref_ptr<ToolbarTips>(new ToolbarTips());
  AddChild(tips_.get(), 100);
}

AvgToolBar::~AvgToolBar() {
  tips_.Reset();
  autoState_.Reset();
  quickSaved_.Reset();
  slider_.Reset();
  autoWin_.Reset();
  historyWin_.Reset();
  for (auto& b : buttons_) b.Reset();
  bar_.Reset();
}

std::int32_t AvgToolBar::Mute() { return ReadDbLong(GlobalDB(), "config/volume/mute"); }

std::int32_t AvgToolBar::Master() { return ReadDbLong(GlobalDB(), "config/volume/master"); }

void AvgToolBar::Update() {
  VeskUISprite::Update();
  IGScPlayer* player = GetScenarioPlayer();
  if (!player) return;
  // Both database values are fetched once the player exists and are kept after that.
  if (!autoState_) autoState_ = ref_ptr<IGCDBDataLong>(player->GetSystemDB()->GetLong("avg/auto_play/state"));
  if (!quickSaved_) quickSaved_ = ref_ptr<IGCDBDataLong>(player->GetGlobalDB()->GetLong("/palvorine/system/qsaved"));

  FrameState s;
  s.devices = GetFrameInput(this);
  s.pointer = s.devices.Pointer();
  s.autoOn = autoState_->Get() == 1;
  s.skip = player->GetSkipMode();
  s.backlog = ReadDbLong(player->GetLocalDB(), "/system/history/active") != 0;
  s.memory = player->IsFlag("%memory%") && player->GetFlag("%memory%") != 0;

  // CheckQuickSave runs before EnableButtons, so a newly set quick-save flag enables quick load in
  // the same frame.
  CheckQuickSave();
  EnableButtons(s);
  HandleButtons(s);
  HandleSlider();
  HandleFunctionKeys(s);
  // The bar is pushed out while the player handles a request outside the backlog, or while
  // requests are disabled.
  s.force = (player->IsProcessingRequest() && !s.backlog) || !player->AreRequestsEnabled();
  StepPhase(s);
  StepModeWindow(autoWin_, s.autoOn, true);
  StepModeWindow(historyWin_, s.backlog, false);
}

void AvgToolBar::EnableButtons(const FrameState& s) {
  const bool play = !s.backlog;
  // play is false in the backlog, and game is also false in memory mode.
  const bool game = play && !s.memory;
  const bool enabled[BUTTON_COUNT] = {
      play, true, true, true, game, game, game, game && quickSaved_->Get() == 1,
      play, s.autoOn || s.skip >= 5, play && !s.autoOn, play, true,
  };
  for (std::int32_t i = 0; i < BUTTON_COUNT; ++i) buttons_[i]->SetEnabled(enabled[i]);
}

void AvgToolBar::HandleButtons(const FrameState& s) {
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* global = player->GetGlobalDB();
  static const char* const kRequests[BUTTON_COUNT] = {
      "system", nullptr, nullptr, nullptr, "save", "load", nullptr, "qload", "history", nullptr, "autoplay", "skip_to_menu", nullptr,
  };
  for (std::int32_t i = 0; i < BUTTON_COUNT; ++i) {
    AvgToolBarButton* b = buttons_[i].get();
    switch (i) {
      case BUTTON_SOUND:
        // A click writes the mute flag from the toggle. On other frames the toggle follows the
        // database, so mute changes made elsewhere show here.
        if (b->GetButtonState() & VESK_BUTTON_CHANGED)
          global->GetLong("config/volume/mute")->Set(b->IsOn() ? 0 : 1);
        else
          b->SetOn(Mute() == 0);
        continue;
      case BUTTON_PIN:
        if (b->GetButtonState() & VESK_BUTTON_CHANGED) {
          pinned_ = b->IsOn() ? 1 : 0;
          global->GetString("/config/screen/toolbar_fix")->Set(pinned_ ? "fix" : "free");
        }
        continue;
      default:
        break;
    }
    // Clearing the on state makes each click act exactly once.
    if (!b->IsOn()) continue;
    b->SetOn(false);
    if (kRequests[i]) {
      player->PostRequest(kRequests[i], nullptr);
    } else if (i == BUTTON_QUICK_SAVE) {
      PostQuickSave(nullptr);
    } else if (i == BUTTON_STOP) {
      // Stop ends whichever of autoplay and skip is running; skip counts from mode 5 up.
      if (s.autoOn) player->PostRequest("autoplay_end", nullptr);
      if (s.skip >= 5) player->PostRequest("skip_to_menu_end", nullptr);
    } else if (i == BUTTON_VOLUME_DOWN || i == BUTTON_VOLUME_UP) {
      std::int32_t v = slider_->GetValueXRounded();
      // While muted, the step starts from the stored master level and lifts the mute. For example,
      // master -4 muted plus volume up gives -3, unmuted.
      if (Mute() == 1) {
        v = Master();
        global->GetLong("config/volume/mute")->Set(0);
      }
      // Kept within -10..0. lastVolume_ is updated too, so HandleSlider does not take this change
      // for a drag.
      v = i == BUTTON_VOLUME_DOWN ? std::max(v - 1, kVolumeMin) : std::min(v + 1, kVolumeMax);
      lastVolume_ = v;
      slider_->SetValueXInt(v);
      global->GetLong("config/volume/master")->Set(v);
    }
  }
}

void AvgToolBar::HandleSlider() {
  IGCDBNode* global = GetScenarioPlayer()->GetGlobalDB();
  const std::int32_t value = slider_->GetValueXRounded();
  // Only a drag that changes the value writes the database and unmutes. Otherwise the slider is
  // pulled back to the database value, or to its minimum while muted.
  if ((slider_->GetState() & VESK_SLIDER_CHANGED) && value != lastVolume_) {
    lastVolume_ = value;
    global->GetLong("config/volume/mute")->Set(0);
    global->GetLong("config/volume/master")->Set(value);
  } else {
    slider_->SetValueXInt(Mute() == 1 ? kVolumeMin : Master());
  }
}

void AvgToolBar::HandleFunctionKeys(const FrameState& s) {
  FrameInput devices = s.devices;
  // Button i answers key kF1 + i, for buttons before the pin only; disabled buttons ignore their
  // key.
  for (std::int32_t i = 0; i < BUTTON_PIN; ++i) {
    if (!devices.Pressed(kF1 + i) || !buttons_[i]->IsEnabled()) continue;
    if (i == BUTTON_QUICK_SAVE) {
      // From a key the quick save is asked with "need_conf"; from the button it carries no
      // parameter.
      PostQuickSave("need_conf");
      continue;
    }
    AvgToolBarButton* b = buttons_[i].get();
    // On a push button, HandleButtons picks up this flip as a click on the next frame, since it
    // ran earlier in this one.
    b->SetOn(!b->IsOn());
    // A flip by hand is no click the button reports, so the sound key sets the mute itself;
    // otherwise the next frame would flip the button back and the key would do nothing.
    if (i == BUTTON_SOUND) GetScenarioPlayer()->GetGlobalDB()->GetLong("config/volume/mute")->Set(b->IsOn() ? 0 : 1);
  }
}

// The flag that enables quick load is set only once the quick-save file was really written: a
// refused post, a "No" to the question or a failed save leave it as it was.
void AvgToolBar::PostQuickSave(const char* parameter) {
  IGScPlayer* player = GetScenarioPlayer();
  player->PostRequest("qsave", parameter);
  const char* pending = player->GetPendingRequest();
  // Tracking starts only when the player queued the request. The file's time before the save is
  // kept so the result can be compared later.
  if (!pending || std::string(pending) != "qsave") return;
  quickSavePending_ = true;
  quickFileFound_ = QuickSaveFileTime(&quickFileTime_);
}

void AvgToolBar::CheckQuickSave() {
  if (!quickSavePending_) return;
  IGScPlayer* player = GetScenarioPlayer();
  // Waits until no request is being handled and the quick save is no longer queued.
  if (player->IsProcessingRequest()) return;
  const char* pending = player->GetPendingRequest();
  if (pending && std::string(pending) == "qsave") return;
  quickSavePending_ = false;
  std::uint64_t time = 0;
  // A file that is new, or whose time changed, proves a save was written; an unchanged file leaves
  // the flag alone.
  if (QuickSaveFileTime(&time) && (!quickFileFound_ || time != quickFileTime_)) quickSaved_->Set(1);
}

void AvgToolBar::StepPhase(const FrameState& s) {
  SetVisible(true);
  const BgSize barSize = *bar_->GetSizePtr();
  const BgRect rect{shown_.x, shown_.y, shown_.x + barSize.width, shown_.y + barSize.height};
  const std::int32_t t = phase_.GetTime();
  AvgToolBarButton* pin = buttons_[BUTTON_PIN].get();
  switch (phase_.GetMark()) {
    case HIDDEN:
      pin->SetVisible(false);
      SetPosition(hidden_.x, hidden_.y, 0);
      // Shows the bar when the pointer is within 10 px of its shown rectangle, or when it is
      // pinned, but never while forced out.
      if (!s.force && (Inside(s.pointer, rect, 10) || pinned_)) phase_.Set(0, SLIDING_IN);
      break;
    case SLIDING_IN: {
      pin->SetVisible(true);
      std::int32_t y = hidden_.y;
      if (t >= kSlideInMs) {
        y = shown_.y;
      } else if (t >= 0) {
        // Inline quadratic ease-out for y: at t = 100, p = -0.5 and e = 0.75, so y is three
        // quarters of the way from hidden to shown.
        const float p = (static_cast<float>(t) - 200.0f) / 200.0f;
        const float e = 1.0f - p * p;
        y = hidden_.y + static_cast<std::int32_t>(static_cast<float>(shown_.y - hidden_.y) * e);
      }
      SetPosition(EaseInt(VESK_EASE_QUAD_OUT, kSlideInMs, t, hidden_.x, shown_.x), y, 0);
      // leave_ is cleared so the absence count starts fresh once the bar is shown.
      if (t > kSlideInMs) {
        phase_.Set(0, SHOWN);
        leave_.Set(0, 0);
      }
      break;
    }
    case SHOWN:
      pin->SetVisible(true);
      SetPosition(shown_.x, shown_.y, 0);
      if (s.force) {
        phase_.Set(0, SLIDING_OUT);
      } else if (!pinned_) {
        // Staying uses a 20 px margin, wider than the 10 px for showing, so a pointer near the
        // border keeps the bar. Mark 1 counts the time outside; past 500 ms the bar slides out,
        // and coming back resets the count.
        if (Inside(s.pointer, rect, 20) || OnControlWindow(s.pointer))
          leave_.Set(0, 0);
        else if (leave_.GetMark() == 0)
          leave_.Set(0, 1);
        else if (leave_.GetTime() > kLeaveMs)
          phase_.Set(0, SLIDING_OUT);
        if (leave_.GetMark() == 1 && phase_.GetMark() == SHOWN) leave_.NoteChangeAt(kLeaveMs + 1);
      }
      break;
    default:
      pin->SetVisible(true);
      // Both axes ease from shown to hidden over 300 ms; the pin stays visible until HIDDEN.
      SetPosition(EaseInt(VESK_EASE_QUAD_OUT, kSlideOutMs, t, shown_.x, hidden_.x),
                  EaseInt(VESK_EASE_QUAD_OUT, kSlideOutMs, t, shown_.y, hidden_.y), 0);
      if (t > kSlideOutMs) phase_.Set(0, HIDDEN);
      break;
  }
}

// The control windows ride on the bar: were a pointer on one away from the bar, the bar would
// leave and carry the window from under the pointer aimed at it.
bool AvgToolBar::OnControlWindow(const BgPoint& pointer) {
  // Only windows that are attached to the bar and visible count.
  for (VeskScWindow* window : {autoWin_.get(), historyWin_.get()})
    if (window && window->GetParent() == this && window->IsVisible() &&
        static_cast<AvgControlWin*>(window)->Covers(pointer))
      return true;
  return false;
}

void AvgToolBar::StepModeWindow(ref_ptr<VeskScWindow>& window, bool on, bool autoplay) {
  if (on) {
    // Windows are made on first use and kept for later openings.
    if (!window)
      window = autoplay ? ref_ptr<VeskScWindow>(new AvgAutoplayWin(&ZoomingButton))
                        : ref_ptr<VeskScWindow>(new AvgHistoryWin(&ZoomingButton));
    if (!window || window->HasParent()) return;
    // A detached window that is still running an effect is reattached and its effect ended,
    // instead of a new open being started.
    if (window->IsEffectRunning()) {
      AddChild(window.get(), 0);
      window->EndEffect(3);
      return;
    }
    window->StartEffect("open");
    const BgRect place = LayoutRect(layout_.get(), autoplay ? "%auto_win" : "%his_win", 0);
    // The window's layout rectangle is taken relative to the bar rectangle, because the window
    // rides on the bar.
    static_cast<AvgControlWin*>(window.get())->SetBasePosition(static_cast<float>(place.left - barRect_.left), static_cast<float>(place.top - barRect_.top));
  } else if (window && window->HasParent() && !window->IsEffectRunning()) {
    // A close waits until any running effect has ended.
    window->StartEffect("close");
  }
}

ref_ptr<VeskJob> CreateAvgToolBar() { return ref_ptr<VeskJob>(new AvgToolBar()); }
