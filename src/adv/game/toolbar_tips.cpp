/*
 * Shows the toolbar tip picture beside the pointer. Each Update parses the focused widget's tip
 * text and waits one frame after a valid number first appears. It then loads the tips picture once
 * and switches its layer only when the number changes. Any frame without a valid number rewinds
 * the wait through Drop.
 */
#include "adv/game/toolbar_tips.h"

#include <cstdlib>
#include <cstring>

#include "adv/widgets/frame_input.h"
#include "core/root_job.h"
#include "presentation/image/load_bg.h"
#include "presentation/widget/ui_sprite.h"

namespace {

constexpr std::int32_t kLastEntry = 12;
constexpr char kPrefix[] = "toolbar:";

}  // namespace

std::int32_t ParseToolbarTip(const char* text) {
  // sizeof kPrefix - 1 is the prefix's length without its terminator.
  if (!text || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const long n = std::strtol(text + sizeof kPrefix - 1, nullptr, 10);
  return n >= 0 && n <= kLastEntry ? static_cast<std::int32_t>(n) : -1;
}

ToolbarTips::ToolbarTips() {
  tip_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  // Tips are placed in screen coordinates, whatever the bar's own position.
  tip_->SetInheritFlags(VESK_INHERIT_ALL & ~VESK_INHERIT_POSITION);
  tip_->SetVisible(false);
  AddChild(tip_.get(), 0);
  clock_.Set(0, 0);
}

ToolbarTips::~ToolbarTips() = default;

void ToolbarTips::Drop() {
  if (clock_.GetMark() != 0) clock_.Set(0, 0);
  entry_ = -1;
}

void ToolbarTips::Update() {
  bool visible = false;
  // The hidden tip is kept at this off-screen place.
  std::int32_t x = -100, y = -100;
  VeskRootJob* root = GetRoot();
  auto* focus = dynamic_cast<VeskUISprite*>(root ? root->GetFocusJob() : nullptr);
  const std::int32_t n = ParseToolbarTip(focus ? focus->GetTipText(0) : nullptr);
  if (n < 0) {
    Drop();
  } else if (clock_.GetMark() == 0) {
    clock_.Set(0, 1);
  } else {
    if (n != entry_) {
      if (!tips_) tips_ = LoadBg("pic/parts/toolbar/tips.pgx", 5);
      if (tips_) tip_->SetImageLayer(tips_.get(), "%parts", n);
      entry_ = n;
    }
    visible = true;
    const BgSize size = *tip_->GetSizePtr();
    const BgPoint pointer = GetFrameInput(this).Pointer();
    // For example, a 120 x 40 tip with the pointer at (750, 300) gives x 680 and y 260, so the
    // tip's bottom edge sits on the pointer and the tip stays inside the screen.
    x = pointer.x > 800 - size.width ? 800 - size.width : pointer.x;
    if (x < 0) x = 0;
    y = (pointer.y < 600 ? pointer.y : 600) - size.height;
    if (y < 0) y = 0;
  }
  if (tip_->HasParent()) {
    tip_->SetVisible(visible);
    tip_->SetPosition(x, y, 0);
  }
}
