// The popup menu of the game: a column of text captions, each an item with an id, on a frame
// picture stretched to fit them, with a pulsing highlight bar behind the item under the focus.
// It only reports: the chosen id (GetResult, -1 while nothing is chosen) or a cancel in the last
// frame (IsCancelled: Escape, the right button, or the left button outside the menu). Callers
// give their close item ("閉じる") the id 99 and treat it as a cancel.
//
// Use: AddItem for each entry in display order, attach the menu, Build (so the size is known),
// place it, StartEffect("open"), then poll GetResult and IsCancelled between frame steps;
// StartEffect("close"), step while IsEffectRunning, Detach.
//
// Pictures (flags 5): "pic/parts/common/cmn_window.pgx", the frame, with "%text" (the area the
// rows fill) and "%zoom" (its stretchable middle); "pic/parts/common/cmn_select.pgx", the
// highlight, with "%text" (the part that lines up with a caption).
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/counter.h"
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"
#include "raster/bg.h"

struct AvgCommonMenuItem {
  ref_ptr<VeskBasicButton> button;  // empty until built
  ref_ptr<IGBg> picture;            // the caption, empty until built
  std::string caption;              // Shift-JIS markup
  std::int32_t id = 0;
};

class AvgCommonMenu : public VeskScWindow {
 public:
  AvgCommonMenu();
  ~AvgCommonMenu() override;

  // Both take effect at the next Build. Defaults: SysFont20 and the engine's 10-point font.
  virtual HRESULT SetFontIds(const GUID& font, const GUID& ruby);
  // Built buttons stay until the next Build.
  virtual HRESULT ClearItems();
  virtual HRESULT AddItem(std::int32_t id, const char* caption);
  // The item takes the focus on the second idle frame (after "open"); -1 none.
  virtual HRESULT SetInitialFocus(std::int32_t id);
  // Turns the current item off and the item with the id on; -1 clears the result. The result is
  // the id even when no item has it.
  virtual HRESULT Select(std::int32_t id);
  virtual std::int32_t GetResult() { return result_; }
  virtual std::int32_t GetCurrentId() { return current_; }
  virtual bool IsCancelled() { return cancelled_; }
  // Lays the items out again, replacing what an earlier Build attached; sets the menu's size.
  virtual HRESULT Build();

  void OnEnterRoot() override;
  void UpdateEffect(std::int32_t elapsed) override;

  VeskSpriteBg* FrameSprite() { return frame_.get(); }
  VeskSpriteBg* Highlight() { return highlight_.get(); }
  std::list<AvgCommonMenuItem>& BuiltItems() { return built_; }

 private:
  void ReadCancel();
  void ScanButtons();
  void PlaceHighlight();
  void AnimateHighlight();

  std::int32_t idle_ = 0;
  std::int32_t initialFocus_ = -1;
  std::int32_t current_ = -1;
  std::int32_t result_ = -1;
  std::map<std::int32_t, AvgCommonMenuItem*> ids_;
  std::list<AvgCommonMenuItem> items_;
  std::list<AvgCommonMenuItem> built_;
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<VeskSpriteBg> highlight_;
  ref_ptr<IGBg> window_;
  ref_ptr<IGBg> select_;
  VeskTimeCounter highlightClock_;  // mark 0 until a choice, then 1
  GUID font_;
  GUID ruby_;
  bool cancelled_ = false;
};
