// The small button windows that hang from the toolbar while a mode runs: the auto-play window
// (stop, next page) and the backlog window (previous, stop, play voice, next). The toolbar makes
// each on first need, writes its base position, starts "open" while the mode is on and "close"
// when it ends, attaches it (order 0) one frame after "open" began; the window slides itself in
// from the right (200 ms), acts on its buttons only while idle, and detaches itself once "close"
// has run out.
//
// The auto-play window posts "autoplay_end" or ends the page's wait; the backlog window only
// writes "/system/history/input/{prev,stop,play,next}" of the local database and enables its
// buttons from "/system/history/enable/{voice,prev,next}", which the backlog mode reads and
// writes. Pictures: "pic/parts/toolbar/toolbar.pgx" (layers "%auto_win", "%auto_btn",
// "%his_win", "%his_btn"), "pic/parts/toolbar/buttons.pgx" (parts 13-16 backlog, 17-18
// auto-play), the backgrounds "pic/parts/toolbar/auto_win.pgx" and "his_win.pgx".
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"
#include "raster/bg.h"
#include "storage/cdb_node.h"

// Makes one window button over part `entry` of the parts sheet. The toolbar passes its own
// hover-zooming button; without one the windows use a plain six-look push button.
using AvgControlButtonMaker = ref_ptr<VeskBasicButton> (*)(IGBg* sheet, std::int32_t entry);

// What both windows share: background, buttons laid out from toolbar.pgx, base position and the
// slide. Derived windows handle their buttons while idle.
class AvgControlWin : public VeskScWindow {
 public:
  // Base position in the toolbar's coordinates; the toolbar writes it before every "open".
  void SetBasePosition(float x, float y) { base_[0] = x, base_[1] = y, base_[2] = 0; }
  const float* GetBasePosition() const { return base_; }
  VeskBasicButton* GetButton(std::int32_t i) { return i >= 0 && i < count_ ? buttons_[i].get() : nullptr; }
  std::int32_t GetSlideDistance() const { return distance_; }
  // The window as the last frame drew it lies under the screen point.
  bool Covers(const BgPoint& point);

  void UpdateEffect(std::int32_t elapsed) override;

 protected:
  AvgControlWin(const char* background, const char* windowLayer, const char* buttonLayer,
                std::int32_t firstEntry, std::int32_t count, std::int32_t distance, AvgControlButtonMaker maker);
  ~AvgControlWin() override;
  // Each frame without an effect, after the window was placed at its base.
  virtual void OnIdle() = 0;
  // Each frame after the effect step.
  virtual void AfterEffect() {}

 private:
  void Place(std::int32_t offset);

  ref_ptr<VeskSpriteBg> background_;
  ref_ptr<VeskBasicButton> buttons_[4];
  std::int32_t count_;
  std::int32_t distance_;
  float base_[3] = {0, 0, 0};
};

class AvgAutoplayWin : public AvgControlWin {
 public:
  enum : std::int32_t { BUTTON_STOP = 0, BUTTON_NEXT = 1 };
  explicit AvgAutoplayWin(AvgControlButtonMaker maker = nullptr);
  ~AvgAutoplayWin() override;

 protected:
  // Stop posts "autoplay_end"; next ends the current page's wait.
  void OnIdle() override;
};

class AvgHistoryWin : public AvgControlWin {
 public:
  enum : std::int32_t { BUTTON_PREV = 0, BUTTON_STOP = 1, BUTTON_PLAY = 2, BUTTON_NEXT = 3 };
  explicit AvgHistoryWin(AvgControlButtonMaker maker = nullptr);
  ~AvgHistoryWin() override;

 protected:
  // The lowest button that is on writes its input item; the rest wait for later frames.
  void OnIdle() override;
  // Play, previous and next follow the enable items; stop stays enabled.
  void AfterEffect() override;

 private:
  ref_ptr<IGCDBNode> enable_;
};
