// The tips of the toolbar's buttons: while the focused widget's tip text reads "toolbar:<n>"
// (n 0-12), entry n of the "%parts" layer of "pic/parts/toolbar/tips.pgx" is shown with its
// bottom-left corner at the pointer, kept inside the 800 x 600 screen, from the second frame of
// the hover on. Other tip texts are left to whoever set them.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"

class ToolbarTips : public VeskJob {
 public:
  ToolbarTips();
  ~ToolbarTips() override;
  void Update() override;

  VeskSpriteBg* GetTipSprite() { return tip_.get(); }
  // The entry shown, -1 none.
  std::int32_t GetEntry() const { return entry_; }

 private:
  void Drop();

  ref_ptr<VeskSpriteBg> tip_;
  ref_ptr<IGBg> tips_;
  VeskTimeCounter clock_;  // mark 0 no tip, 1 tip shown
  std::int32_t entry_ = -1;
};

// The tip number of a tip text: "toolbar:" and a decimal number as strtol reads it (blanks and
// one sign first, no digits 0); -1 for another prefix or a number outside 0-12.
std::int32_t ParseToolbarTip(const char* text);
