/*
 * Runs the scrolling popup menu on top of the popup menu's effects and cancel reading. Build
 * renders each caption and hands it to a list that makes one MenuListItem per row. It then sizes
 * the frame for a fixed number of rows and adds a slider when the rows overflow. Each UpdateEffect
 * lets the base run, then applies the initial cursor and collects the list's confirmed row into
 * result_.
 */
#include "adv/widgets/common_menu2.h"

#include <algorithm>

#include "adv/widgets/menu_parts.h"
#include "adv/widgets/system_fonts.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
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

const char kSelectPicture[] = "pic/parts/common/cmn_select.pgx";


}  // namespace

AvgCommonMenu2::MenuListItem::MenuListItem() {
  captionSprite_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  highlight_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
}

void AvgCommonMenu2::MenuListItem::SetImage(IGBg* caption) {
  VeskBasicListItem::SetImage(caption);
  // The caption is kept so that Update can centre it vertically.
  caption_ = ref_ptr<IGBg>(caption);
  if (caption) captionSprite_->SetImage(caption);
  // The HasParent checks let SetImage run again without adding either sprite twice.
  if (!captionSprite_->HasParent()) AddChild(captionSprite_.get(), 2);
  // The select picture is loaded for each row; the row's highlight is stretched to the caption
  // width plus the select's padding around its "%text".
  ref_ptr<IGBg> select = LoadBg(kSelectPicture, kLoadFlags);
  const BgSize s = SizeOf(select.get()), c = SizeOf(caption);
  const BgRect u = LayerOr(select.get(), "%text", BgRect{0, 0, s.width, s.height});
  const std::int32_t w = c.width + s.width - (u.right - u.left), h = std::max(c.height, s.height);
  ref_ptr<IGBg> highlight;
  if (select && w > 0 && h > 0) highlight = CreateZoomBg(select.get(), nullptr, w, h);
  if (highlight) highlight_->SetImage(highlight.get());
  if (!highlight_->HasParent()) AddChild(highlight_.get(), 1);
  // The caption starts where the select's "%text" starts.
  captionX_ = u.left;
}

void AvgCommonMenu2::MenuListItem::Update() {
  VeskBasicListItem::Update();
  highlight_->SetVisible(HasState("focus") || HasState("confirm") || HasState("select"));
  highlight_->SetPosition(0, 0, 0);
  std::int32_t hw = 0, hh = 0;
  highlight_->GetSize(&hw, &hh);
  const BgSize c = SizeOf(caption_.get());
  // Centres the caption on the highlight's height: a 26-high caption on a 26-high highlight sits
  // at y 0.
  captionSprite_->SetPosition(captionX_, hh / 2 - c.height / 2, 0);
}

void AvgCommonMenu2::MenuList::CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t, IGBg* image,
                                          const BgSize& cell) {
  ref_ptr<MenuListItem> item(new MenuListItem());
  // The row takes the grid cell's size before its picture is set.
  item->SetSizeFromPoint(&cell);
  item->SetImage(image);
  out = ref_ptr<VeskSpriteParts>(item.get());
}

AvgCommonMenu2::AvgCommonMenu2(std::int32_t rows) : rows_(rows), font_(SysFont20), ruby_(FONTID_System10) {
  window_ = LoadBg("pic/parts/common/cmn_window.pgx", kLoadFlags);
  select_ = LoadBg(kSelectPicture, kLoadFlags);
}

AvgCommonMenu2::~AvgCommonMenu2() = default;

HRESULT AvgCommonMenu2::SetFontIds(const GUID& font, const GUID& ruby) {
  font_ = font;
  ruby_ = ruby;
  return 0;
}

HRESULT AvgCommonMenu2::ClearItems() {
  items_.clear();
  return 0;
}

HRESULT AvgCommonMenu2::AddItem(std::int32_t id, const char* caption) {
  items_.push_back(Item{id, caption ? caption : "", {}});
  return 0;
}

HRESULT AvgCommonMenu2::SetInitialFocus(std::int32_t id) {
  initialFocus_ = id;
  return 0;
}

HRESULT AvgCommonMenu2::Select(std::int32_t id) {
  if (list_) list_->SetConfirmed(id);
  result_ = id;
  return 0;
}

HRESULT AvgCommonMenu2::Build() {
  if (list_) list_->Detach();
  if (slider_) slider_->Detach();
  if (frame_) frame_->Detach();
  slider_ = {};
  ids_.clear();
  built_ = items_;
  // A fresh list is made on every Build; the earlier one was detached above.
  list_ = ref_ptr<MenuList>(new MenuList());

  const BgSize selectSize = SizeOf(select_.get());
  std::int32_t maxWidth = 0, total = 0;
  for (Item& item : built_) {
    item.picture = RenderCaption(item.caption, font_, ruby_);
    const BgSize caption = SizeOf(item.picture.get());
    maxWidth = std::max(maxWidth, caption.width);
    total += std::max(caption.height, selectSize.height);
    // built_ is not resized after the copy above, so these pointers hold until the next Build.
    ids_[item.id] = &item;
    list_->AddItem(item.id, item.picture.get(), 0);
  }
  maxWidth = std::max(maxWidth, selectSize.width);

  // Without items there are no rows to share the height: no view, no slider.
  const std::int32_t count = static_cast<std::int32_t>(built_.size());
  // This is an integer average: rows of 26, 26 and 20 give 24.
  rowHeight_ = count > 0 ? total / count : 0;
  // With rows_ 3 and a row height of 24, the view is 72 high.
  const std::int32_t view = rows_ * rowHeight_;

  // The slider exists only when the rows overflow the view; otherwise slider_ stays empty and the
  // list is given none.
  if (total > view) {
    ref_ptr<VeskSpritePatternEx> track(new VeskSpritePatternEx(
        LoadBg("parts/config/cfg_slider_bar_v.pgx", kLoadFlags).get(), 0, PatternCells{0, 0, 0, 0, 0, 0}, false));
    std::int32_t trackWidth = 0, trackHeight = 0;
    track->GetSize(&trackWidth, &trackHeight);
    // The track is stretched to the view plus sliderTop_ and sliderBottom_.
    track->SetSize(trackWidth, view + sliderTop_ + sliderBottom_);
    ref_ptr<VeskSpritePatternEx> thumb(new VeskSpritePatternEx(LoadBg("parts/config/cfg_pick_v.pgx", kLoadFlags).get(),
                                                               0, PatternCells{0, 1, 2, 3, 4, 4}, true));
    slider_ = ref_ptr<AvgBasicSliderBase>(new AvgBasicSliderBase(track.get(), thumb.get(), true));
    AddChild(slider_.get(), 3);
  }

  const BgSize pictureSize = SizeOf(window_.get());
  const BgRect whole{0, 0, pictureSize.width, pictureSize.height};
  const BgRect text = LayerOr(window_.get(), "%text", whole);
  const BgRect zoom = LayerOr(window_.get(), "%zoom", whole);
  const BgRect cell = CellOf(window_.get());
  std::int32_t sliderWidth = 0, sliderHeight = 0;
  if (slider_) slider_->GetSize(&sliderWidth, &sliderHeight);
  // The frame widens by the slider, and its height fits the view rather than all of the rows.
  const std::int32_t width = maxWidth + (cell.right - cell.left) - (text.right - text.left) + sliderWidth;
  const std::int32_t height =
      pictureSize.height + 4 * CeilQuarter((cell.bottom - cell.top) - (text.bottom - text.top) + view - pictureSize.height);
  const FrameBorders borders{zoom.left, zoom.top, pictureSize.width - zoom.right, pictureSize.height - zoom.bottom};
  ref_ptr<IGBg> framePicture;
  if (window_ && width > 0 && height > 0)
    framePicture = MakeFrameImage(window_.get(), &cell, width, height, borders, false, false);
  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  if (framePicture) frame_->SetImage(framePicture.get());
  AddChild(frame_.get(), 0);
  frame_->SetPosition(0, 0, 0);

  if (slider_) {
    // The slider sits right-aligned within the margin right of "%text", with the track starting
    // sliderTop_ above the view.
    slider_->SetPosition(width - sliderWidth - (cell.right - text.right) + cell.left, text.top - sliderTop_, 0);
    // The scroll range runs from 0 to the hidden height, one row per step; 5 rows of 24 in a
    // 72-high view give 0-48.
    slider_->SetRangeY(0, total - view, rowHeight_);
  }
  list_->AttachScrollBar(slider_.get(), true);
  const BgSize rowCell{maxWidth, rowHeight_};
  list_->SetGrid(&rowCell, 1);
  list_->SetSize(maxWidth, view);
  list_->SetPosition(text.left, text.top, 0);
  list_->SetScrollTiming(100, 300);
  list_->SetSelectMode(0);
  list_->SetScrollAxes(false, true);
  AddChild(list_.get(), 2);
  SetSizeFromPoint(frame_->GetSizePtr());
  return 0;
}

void AvgCommonMenu2::OnEnterRoot() {
  // The base resets its own idle count and calls Build, which here is this class's Build.
  AvgCommonMenu::OnEnterRoot();
  idle_ = 0;
}

// The base runs the effects and reads the cancel inputs; with no buttons of its own it never
// chooses. The rows, the focus and the choice are the list's.
void AvgCommonMenu2::UpdateEffect(std::int32_t t) {
  // This is read before the base runs, because the base ends "open" on that effect's last frame,
  // and that frame must still count as not idle. As a result, the cursor is set on the second
  // frame with no effect.
  const bool idle = *GetEffectName() == '\0';
  AvgCommonMenu::UpdateEffect(t);
  if (!idle) {
    idle_ = 0;
  } else {
    if (idle_ == 1 && initialFocus_ != -1) {
      if (list_) list_->SetCursor(initialFocus_);
      initialFocus_ = -1;
    }
    ++idle_;
    std::int32_t key = -1;
    if (list_ && list_->GetConfirmed(&key)) {
      result_ = key;
      // The confirmation is cleared after reading so each one is taken once; result_ keeps the id.
      list_->SetConfirmed(-1);
    }
  }
  // This comes after the base call, which unselects the menu on idle frames, so a held result
  // keeps the menu selected.
  if (result_ != -1) SetSelected(true);
}
