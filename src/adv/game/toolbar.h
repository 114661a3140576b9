// The running game's toolbar: thirteen picture buttons and a master-volume slider on a bar that
// slides in at the bottom (or top) edge when the pointer comes near and out again when it has
// been away for half a second, unless pinned; a control window the bar shows counts as part of
// it, so that the window stays under a pointer that went from the bar to it. It never acts on
// the game itself: its buttons and the function keys F1-F12 post named requests to the scenario
// player, and its sound buttons and slider write the volume settings of the global database.
// While a request runs (a dialog is open) it slides away, except in backlog mode. It shows the
// auto-play and backlog control windows while those modes run and owns the tips of its buttons.
//
// Pictures (flags 5), in "pic/parts/toolbar/": "toolbar.pgx" (layout only: "%bar" rect 0 at the
// bottom and 1 at the top, "%f_btn" rects 0-12, "%volume", "%auto_win", "%his_win"), "bar.pgx"
// (cell 0 bottom, cell 1 top), "buttons.pgx" (the parts sheet, entries 0-12 toolbar buttons),
// "pick.pgx" (slider thumb), "sld_bar.pgx" (slider track).
//
// Settings (global database): "/config/screen/toolbar_position" ("up" or "top": top, anything
// else bottom), "/config/screen/toolbar_fix" ("fix" pinned; written "fix" or "free"),
// "config/volume/mute" (1 muted), "config/volume/master" (-10 .. 0). "/palvorine/system/qsaved"
// becomes 1 once a quick save was really written, which enables quick load from then on.
#pragma once
#include <cstdint>

#include "adv/game/control_windows.h"
#include "adv/game/toolbar_tips.h"
#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"
#include "presentation/widget/slider.h"
#include "storage/cdb_node.h"

// A push button over one entry of a parts sheet that grows to 1.66 times its size about its
// origin while it has the focus (40 ms in, 100 ms back).
class AvgToolBarButton : public VeskBasicButton {
 public:
  AvgToolBarButton(IGBg* sheet, std::int32_t entry);
  ~AvgToolBarButton() override;
  void Update() override;

  // The zoom phase: 0 rest, 1 growing, 2 grown, 3 shrinking.
  std::int32_t GetZoomPhase() const { return zoom_.GetMark(); }
  float GetScale() const { return scale_; }

 private:
  VeskTimeCounter zoom_;
  float scale_ = 1.0f;
};

class AvgToolBar : public VeskUISprite {
 public:
  enum : std::int32_t {
    BUTTON_SYSTEM = 0,
    BUTTON_SOUND = 1,
    BUTTON_VOLUME_DOWN = 2,
    BUTTON_VOLUME_UP = 3,
    BUTTON_SAVE = 4,
    BUTTON_LOAD = 5,
    BUTTON_QUICK_SAVE = 6,
    BUTTON_QUICK_LOAD = 7,
    BUTTON_BACKLOG = 8,
    BUTTON_STOP = 9,
    BUTTON_AUTO = 10,
    BUTTON_SKIP = 11,
    BUTTON_PIN = 12,
    BUTTON_COUNT = 13,
  };
  // Show/hide phases.
  enum : std::int32_t { HIDDEN = 0, SLIDING_IN = 1, SHOWN = 2, SLIDING_OUT = 3 };

  // Reads the settings and builds the bar hidden; the caller attaches it under the root job.
  AvgToolBar();
  ~AvgToolBar() override;
  void Update() override;

  bool IsAtTop() const { return position_ == 0; }
  bool IsPinned() const { return pinned_ != 0; }
  std::int32_t GetPhase() const { return phase_.GetMark(); }
  const BgPoint& GetShownPosition() const { return shown_; }
  const BgPoint& GetHiddenPosition() const { return hidden_; }
  AvgToolBarButton* GetButton(std::int32_t i) { return i >= 0 && i < BUTTON_COUNT ? buttons_[i].get() : nullptr; }
  VeskBasicSlider* GetSlider() { return slider_.get(); }
  VeskSpriteBg* GetBar() { return bar_.get(); }
  ToolbarTips* GetTips() { return tips_.get(); }
  AvgControlWin* GetAutoplayWindow() { return static_cast<AvgControlWin*>(autoWin_.get()); }
  AvgControlWin* GetHistoryWindow() { return static_cast<AvgControlWin*>(historyWin_.get()); }

 private:
  struct FrameState;
  void EnableButtons(const FrameState& s);
  void HandleButtons(const FrameState& s);
  void HandleSlider();
  void HandleFunctionKeys(const FrameState& s);
  void StepPhase(const FrameState& s);
  void StepModeWindow(ref_ptr<VeskScWindow>& window, bool on, bool autoplay);
  bool OnControlWindow(const BgPoint& pointer);
  void PostQuickSave(const char* parameter);
  void CheckQuickSave();
  std::int32_t Mute();
  std::int32_t Master();

  std::int32_t position_ = 1;  // 1 bottom, 0 top
  BgPoint shown_{0, 0};
  BgPoint hidden_{0, 0};
  BgRect barRect_{0, 0, 0, 0};  // the "%bar" rectangle in use
  std::uint8_t pinned_ = 0;
  ref_ptr<VeskSpriteBg> bar_;
  VeskTimeCounter phase_;
  VeskTimeCounter leave_;  // mark 1 while counting the pointer's time away
  ref_ptr<AvgToolBarButton> buttons_[BUTTON_COUNT];
  ref_ptr<VeskScWindow> autoWin_;  // AvgAutoplayWin
  ref_ptr<VeskScWindow> historyWin_;  // AvgHistoryWin
  ref_ptr<VeskBasicSlider> slider_;
  std::int32_t lastVolume_ = 0;
  ref_ptr<IGCDBDataLong> autoState_;
  ref_ptr<IGCDBDataLong> quickSaved_;
  ref_ptr<ToolbarTips> tips_;
  ref_ptr<IGBg> layout_;
  ref_ptr<IGBg> sheet_;
  // A quick save posted and not yet carried out, with the quick-save file's time before it.
  bool quickSavePending_ = false;
  bool quickFileFound_ = false;
  std::uint64_t quickFileTime_ = 0;
};

// A new toolbar, which the running game adds under the root job at order 40000.
ref_ptr<VeskJob> CreateAvgToolBar();
