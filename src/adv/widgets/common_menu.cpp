/*
 * Runs the popup menu in frame steps. Build turns the queued items into a stretched frame picture
 * and one push button per row. Each UpdateEffect advances the open or close fade, reads the cancel
 * inputs, finds the on or focused button, then places and animates the highlight on it. ids_
 * points into built_, so it holds only until the next Build, and a later item with a repeated id
 * replaces the earlier one there. Entering the root tree builds again.
 */
#include "adv/widgets/common_menu.h"

#include <algorithm>
#include <cmath>

#include "adv/widgets/frame_input.h"
#include "adv/widgets/menu_parts.h"
#include "adv/widgets/system_fonts.h"
#include "core/instance_mng.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_sprite.h"

namespace {

using menu_parts::CellOf;
using menu_parts::CeilQuarter;
using menu_parts::LayerOr;
using menu_parts::RenderCaption;
using menu_parts::SizeOf;

// These times are in milliseconds of the effect clock; the close holds full alpha before it fades.
constexpr std::int32_t kMenuOpenMs = 100;
constexpr std::int32_t kCloseHoldMs = 100;
constexpr std::int32_t kCloseFadeMs = 50;
constexpr std::int32_t kBlinkMs = 150;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;


}  // namespace

AvgCommonMenu::AvgCommonMenu() : font_(SysFont20), ruby_(FONTID_System10) {
  highlightClock_.Set(0, 0);
  window_ = LoadBg("pic/parts/common/cmn_window.pgx", kLoadFlags);
  select_ = LoadBg("pic/parts/common/cmn_select.pgx", kLoadFlags);
  SetFlags(VESK_JOB_SPRITE | VESK_JOB_UI | VESK_JOB_INPUT_BARRIER | VESK_JOB_MOUSE_STOP);
}

AvgCommonMenu::~AvgCommonMenu() = default;

HRESULT AvgCommonMenu::SetFontIds(const GUID& font, const GUID& ruby) {
  font_ = font;
  ruby_ = ruby;
  return 0;
}

HRESULT AvgCommonMenu::ClearItems() {
  items_.clear();
  return 0;
}

HRESULT AvgCommonMenu::AddItem(std::int32_t id, const char* caption) {
  AvgCommonMenuItem item;
  item.caption = caption ? caption : "";
  item.id = id;
  items_.push_back(item);
  return 0;
}

HRESULT AvgCommonMenu::SetInitialFocus(std::int32_t id) {
  initialFocus_ = id;
  return 0;
}

HRESULT AvgCommonMenu::Select(std::int32_t id) {
  // Only the item found by the last ScanButtons is switched off; any other button keeps its state.
  if (current_ != -1) {
    auto it = ids_.find(current_);
    if (it != ids_.end() && it->second->button) it->second->button->SetOn(false);
  }
  if (id == -1) {
    result_ = -1;
    return 0;
  }
  auto it = ids_.find(id);
  if (it != ids_.end() && it->second->button) it->second->button->SetOn(true);
  result_ = id;
  return 0;
}

HRESULT AvgCommonMenu::Build() {
  // Earlier buttons and the frame leave the tree before built_ is overwritten, so a second Build
  // still leaves one frame and one button per item.
  for (AvgCommonMenuItem& record : built_)
    if (record.button) record.button->Detach();
  if (frame_) frame_->Detach();
  ids_.clear();
  // The copies carry no button or picture yet.
  built_ = items_;

  const BgSize selectSize = SizeOf(select_.get());
  std::int32_t maxWidth = 0, total = 0;
  for (AvgCommonMenuItem& record : built_) {
    record.picture = RenderCaption(record.caption, font_, ruby_);
    const BgSize caption = SizeOf(record.picture.get());
    maxWidth = std::max(maxWidth, caption.width);
    total += std::max(caption.height, selectSize.height);
    ids_[record.id] = &record;
  }
  maxWidth = std::max(maxWidth, selectSize.width);

  const BgSize pictureSize = SizeOf(window_.get());
  const BgRect whole{0, 0, pictureSize.width, pictureSize.height};
  const BgRect text = LayerOr(window_.get(), "%text", whole);
  const BgRect zoom = LayerOr(window_.get(), "%zoom", whole);
  const BgRect cell = CellOf(window_.get());
  // The frame widens by the caption width beyond its text area: for a 32-wide "%text" in a 48-wide
  // cell, width = maxWidth + 16.
  const std::int32_t width = maxWidth + (cell.right - cell.left) - (text.right - text.left);
  // The height grows in multiples of 4, as the tests' figures show. With a 48-high picture, a
  // 36-high "%text" and one 26-high row, 48 - 36 + 26 - 48 = -10, which gives 48 + 4 * -2 = 40.
  const std::int32_t height =
      pictureSize.height +
      4 * CeilQuarter((cell.bottom - cell.top) - (text.bottom - text.top) + total - pictureSize.height);
  const FrameBorders borders{zoom.left, zoom.top, pictureSize.width - zoom.right, pictureSize.height - zoom.bottom};
  ref_ptr<IGBg> framePicture;
  if (window_ && width > 0 && height > 0)
    framePicture = MakeFrameImage(window_.get(), &cell, width, height, borders, false, false);
  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  if (framePicture) frame_->SetImage(framePicture.get());
  AddChild(frame_.get(), 0);
  frame_->SetPosition(0, 0, 0);

  std::int32_t y = text.top;
  for (AvgCommonMenuItem& record : built_) {
    const BgSize caption = SizeOf(record.picture.get());
    // Each caption is copied onto a transparent row maxWidth wide, so every button has the same
    // width. The max with 1 avoids asking for a zero-size picture.
    ref_ptr<IGBg> row = CreateBlankBg(std::max(maxWidth, 1), std::max(caption.height, 1), true, false);
    if (row && row->GetPixels()) {
      row->Fill(0, nullptr);
      if (record.picture) row->Blt(record.picture.get(), 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
      record.picture = row;
    }
    ref_ptr<VeskSpritePattern> look(
        new VeskSpritePattern(record.picture.get(), 0, PatternCells{0, -1, -1, -1, -1, -1}));
    record.button = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, false));
    VeskKeyNavigation navigation;
    navigation.left = navigation.right = navigation.up = navigation.down = kNavSearch;
    navigation.spare = 0;
    record.button->SetKeyNavigation(&navigation);
    AddChild(record.button.get(), 2);
    record.button->SetPosition(text.left, y, 0);
    // Rows advance by the same heights that were summed into total, which the frame height was
    // sized for.
    y += std::max(caption.height, selectSize.height);
  }
  SetSizeFromPoint(frame_->GetSizePtr());
  return 0;
}

void AvgCommonMenu::OnEnterRoot() {
  VeskScWindow::OnEnterRoot();
  idle_ = 0;
  Build();
}

void AvgCommonMenu::UpdateEffect(std::int32_t t) {
  const std::string effect = GetEffectName();
  if (effect.empty()) {
    // On idle frames the menu is unselected unless ScanButtons, later in this frame, finds a
    // result.
    SetSelected(false);
    // idle_ is 1 on the second idle frame: the frame that ends "open" sets it to 0, and the first
    // idle frame raises it to 1.
    if (idle_ == 1 && initialFocus_ != -1) {
      auto it = ids_.find(initialFocus_);
      if (it != ids_.end() && it->second->button) it->second->button->TakeFocus();
      initialFocus_ = -1;
    }
    ++idle_;
  } else if (effect == "open") {
    SetSelected(true);
    if (t < kMenuOpenMs) {
      // The open fade uses a quadratic ease out; at 50 of 100 ms the alpha is 255 * 0.75 = 191.
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, kMenuOpenMs, t, 0, 255));
    } else {
      idle_ = 0;
      SetAlpha(255);
      ResetEffect();
    }
  } else if (effect == "close") {
    SetSelected(true);
    if (t >= kCloseHoldMs + kCloseFadeMs) {
      SetAlpha(0);
      ResetEffect();
    } else if (t >= kCloseHoldMs) {
      // At 10 ms into the 50 ms fade the alpha is 255 - 255 * 0.36 = 163.
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, kCloseFadeMs, t - kCloseHoldMs, 255, 0));
    } else {
      NoteChangeIn(kCloseHoldMs - t);  // the hold draws nothing; the fade must still start on time
    }
  } else {
    SetSelected(true);
    ResetEffect();
  }
  // These steps run every frame, whatever the effect, and in this order, because the highlight
  // needs the current_ that ScanButtons sets.
  ReadCancel();
  ScanButtons();
  PlaceHighlight();
  AnimateHighlight();
}

void AvgCommonMenu::ReadCancel() {
  FrameInput devices = GetFrameInput(this);
  cancelled_ = devices.Pressed(kInputCancel) || devices.Pressed(kRightButton);
  // A left press counts as a cancel only when HitTest rejects the pointer.
  if (cancelled_ || !devices.Pressed(kLeftButton)) return;
  const BgPoint point = devices.Pointer();
  if (!HitTest(&point)) cancelled_ = true;
}

void AvgCommonMenu::ScanButtons() {
  // An on button wins and ends the scan, while a focused button stays current_ only until a later
  // on button appears. result_ is never cleared here, so a choice stays until Select(-1).
  current_ = -1;
  for (AvgCommonMenuItem& record : built_) {
    if (!record.button) continue;
    if (record.button->IsOn()) {
      result_ = current_ = record.id;
      // Mark 1 switches AnimateHighlight from pulsing to blinking.
      if (highlightClock_.GetMark() != 1) highlightClock_.Set(0, 1);
      break;
    }
    if (record.button->HasFocus()) current_ = record.id;
  }
  if (result_ != -1) SetSelected(true);
}

void AvgCommonMenu::PlaceHighlight() {
  if (current_ == -1) {
    if (highlight_) highlight_->SetVisible(false);
    return;
  }
  if (!highlight_) {
    highlight_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    AddChild(highlight_.get(), 1);
  }
  auto it = ids_.find(current_);
  if (it == ids_.end() || !it->second->button) {
    highlight_->SetVisible(false);
    return;
  }
  VeskBasicButton* b = it->second->button.get();
  const BgSize selectSize = SizeOf(select_.get());
  const BgRect u = LayerOr(select_.get(), "%text", BgRect{0, 0, selectSize.width, selectSize.height});
  const BgRect k = CellOf(select_.get());
  const BgSize bs = *b->GetSizePtr();
  // The highlight's padding around its "%text" is added to the button width, with the select cell
  // as the minimum: a 70-wide button with a 30-wide select and a 20-wide "%text" gives 80.
  const std::int32_t w = std::max(bs.width + selectSize.width - (u.right - u.left), k.right - k.left);
  const std::int32_t h = std::max(bs.height, k.bottom - k.top);
  const BgSize now = *highlight_->GetSizePtr();
  if ((now.width != w || now.height != h) && select_) {
    ref_ptr<IGBg> picture = CreateZoomBg(select_.get(), nullptr, w, h);
    if (picture) highlight_->SetImage(picture.get());
  }
  highlight_->SetVisible(true);
  const Vec3f* at = b->GetPosition();
  // Lines the highlight's "%text" up with the button: its left edge 1 pixel right of the button's,
  // and its middle on the button's middle.
  const auto x = static_cast<std::int32_t>(at->x - u.left + 1.0f);
  const auto y = static_cast<std::int32_t>(bs.height / 2 + (at->y - u.top) - (u.bottom - u.top) / 2);
  highlight_->SetPosition(x, y, 0);
}

void AvgCommonMenu::AnimateHighlight() {
  if (!highlight_) return;
  highlight_->SetBlendType(1);
  const std::int32_t t = highlightClock_.GetTime();
  if (highlightClock_.GetMark() == 0) {
    const std::int32_t w = std::max(highlight_->GetSizePtr()->width, 1);
    // The width pulses between 1 and 1 + 20 / w times over a 2000 ms period of the clock, while
    // the height stays unchanged.
    const float scale = 1.0f + (10.0f / static_cast<float>(w)) * (1.0f + static_cast<float>(std::sin(3.14159 * t / 1000.0)));
    VeskSpriteMatrix& track = highlight_->GetTransform();
    track.SetScale(scale, 1.0f);
    track.Apply(highlight_.get());
  } else {
    // The highlight blinks in 150 ms steps and is hidden in even steps (0-149, 300-449).
    // NoteChangeAt asks for a frame at the next boundary, for example 300 at t 160.
    if ((t / kBlinkMs) % 2 == 0) highlight_->SetVisible(false);
    highlightClock_.NoteChangeAt(t - t % kBlinkMs + kBlinkMs);
    highlight_->SetMatrix(nullptr);
  }
}
