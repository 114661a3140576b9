/*
 * Builds list boxes whose items and focus frame use stretchable frame pictures. AvgSelectBox reads
 * the "%zoom" and "%select" margins once and stretches its picture to the inner size it is given.
 * A list's select and confirm boxes are shared by all its items, so each item resizes them before
 * framing itself. AvgSelectSprite draws only the four border strips of its box's picture. AvgList
 * makes the boxes in SetupSelection and hands them to each item in CreateItem, so SetupSelection
 * must run before items are added.
 */
#include "adv/widgets/list_box.h"

#include "presentation/image/bg_info.h"
#include "presentation/sprite/picture_builder.h"

namespace {

// Left, top, then the distances of right and bottom from the picture's right and bottom edges.
BgRect LayerMargins(IGBg* picture, const char* layer) {
  BgRect r{0, 0, 0, 0};
  std::int32_t w = 0, h = 0;
  if (!picture) return r;
  picture->GetSize(&w, &h);
  VeskBgInfo info(picture);
  if (FAILED(info.GetLayerRect(layer, 0, &r))) r = BgRect{0, 0, w, h};
  // Right and bottom become distances from the picture's edges. For a 12 x 12 picture with
  // rectangle {2, 2, 10, 10}, the result is {2, 2, 2, 2}. A missing layer uses the whole picture,
  // so every margin is 0.
  return BgRect{r.left, r.top, w - r.right, h - r.bottom};
}

}  // namespace

AvgSelectBox::AvgSelectBox(IGBg* picture) : source_(picture) {
  if (!source_) source_ = CreateBg();
  // A missing "%zoom" counts as the rectangle 0, 0, 0, 0, a missing "%select" as the whole
  // picture.
  std::int32_t w = 0, h = 0;
  if (source_) source_->GetSize(&w, &h);
  BgRect z{0, 0, 0, 0};
  // The zoom rectangle is converted to margins in the same way as LayerMargins. Without the layer,
  // an 8 x 6 picture keeps {0, 0, 8, 6}, so the right margin is 8.
  if (source_ && SUCCEEDED(GetImageLayerRect(source_.get(), "%zoom", 0, &z)))
    zoom_ = BgRect{z.left, z.top, w - z.right, h - z.bottom};
  else
    zoom_ = BgRect{0, 0, w, h};
  select_ = LayerMargins(source_.get(), "%select");
}

bool AvgSelectBox::Resize(const BgSize& size) {
  // size_ starts at 0 x 0, so asking a fresh box for 0 x 0 returns false and leaves it with no
  // picture.
  if (size.width == size_.width && size.height == size_.height) return false;
  size_ = size;
  image_ = ref_ptr<IGBg>();
  // The built picture is the inner size plus the select margins on both sides. For example, 40 x
  // 20 with margins of 2 gives 44 x 24.
  BuildZoomFrameImage(source_.get(), nullptr, size.width + select_.left + select_.right,
                      size.height + select_.top + select_.bottom, image_);
  return true;
}

AvgSelectSprite::AvgSelectSprite(IGBg* picture) : box_(new AvgSelectBox(picture)) {
  for (auto& strip : strips_) {
    strip = CreateSpriteBg();
    if (strip) AddChild(strip.get(), 0);
  }
}

void AvgSelectSprite::Update() {
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  // The strips are laid out again only when the box was rebuilt. An unchanged size keeps their
  // last places.
  if (!box_->Resize(BgSize{w, h})) return;
  IGBg* image = box_->GetImage();
  std::int32_t a = 0, c = 0;
  if (image) image->GetSize(&a, &c);
  const BgRect& z = box_->Zoom();
  // Each strip crops the border. For a 44 x 24 picture with zoom margins of 4, the rectangles are
  // top {0,0,44,4}, bottom {0,20,44,24}, left {0,4,4,20} and right {40,4,44,20}. The middle is
  // never drawn.
  const BgRect rects[4] = {
      {0, 0, a, z.top},
      {0, c - z.bottom, a, c},
      {0, z.top, z.left, c - z.bottom},
      {a - z.right, z.top, a, c - z.bottom},
  };
  for (int i = 0; i < 4; ++i) {
    if (!strips_[i]) continue;
    // Shifting by the select margins puts the frame outside the sprite's own area, for example at
    // -2, -2.
    strips_[i]->SetPosition(rects[i].left - box_->Select().left, rects[i].top - box_->Select().top, 0);
    strips_[i]->SetImage(image);
    strips_[i]->SetSourceRect(&rects[i]);
  }
}

AvgListParts::AvgListParts(AvgSelectBox* select, AvgSelectBox* confirm) : confirm_(confirm), select_(select) {
  highlight_ = CreateSpriteBg();
  // The highlight sits at depth 20, above the picture at 0 and the dim box at 10.
  if (highlight_) AddChild(highlight_.get(), 20);
}

void AvgListParts::SetImage(IGBg* picture) {
  VeskBasicListItem::SetImage(picture);
  if (!picture) {
    if (pictureSprite_ && pictureSprite_->HasParent()) pictureSprite_->Detach();
    pictureSprite_ = ref_ptr<VeskSpriteBg>();
    return;
  }
  if (pictureSprite_) return;
  pictureSprite_ = CreateSpriteBg();
  if (!pictureSprite_) return;
  pictureSprite_->SetImage(picture);
  AddChild(pictureSprite_.get(), 0);
}

void AvgListParts::HideHighlight() {
  offset_ = BgPoint{0, 0};
  if (highlight_) highlight_->SetVisible(false);
}

void AvgListParts::PlaceHighlight() {
  if (highlight_ && highlight_->IsVisible()) highlight_->SetPosition(offset_.x, offset_.y, 0);
}

void AvgListParts::FrameWith(AvgSelectBox* box) {
  if (!box || !highlight_) {
    HideHighlight();
    return;
  }
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  box->Resize(BgSize{w, h});
  highlight_->SetImage(box->GetImage());
  highlight_->SetSourceRect(nullptr);
  offset_ = BgPoint{-box->Select().left, -box->Select().top};
  highlight_->SetVisible(true);
}

void AvgListParts::Update() {
  const bool focus = HasState("focus"), confirm = HasState("confirm"), select = HasState("select");
  if (HasState("disable")) {
    // The dim box is created on the first disabled update and is kept afterwards, only hidden
    // while the item is enabled.
    if (!dim_) {
      dim_ = CreateSpriteBox();
      if (dim_) {
        dim_->SetColour(0x7F000000);
        AddChild(dim_.get(), 10);
      }
    }
    if (dim_) {
      std::int32_t w = 0, h = 0;
      GetSize(&w, &h);
      dim_->SetSize(w, h);
      dim_->SetVisible(true);
    }
    // Confirm takes precedence over select, whether or not the item is disabled.
    if (confirm)
      FrameWith(confirm_.get());
    else if (select)
      FrameWith(select_.get());
    else
      HideHighlight();
  } else {
    if (confirm) {
      FrameWith(confirm_.get());
    } else if (select) {
      FrameWith(select_.get());
      if (focus && highlight_) highlight_->SetAlpha(255);
    } else {
      HideHighlight();
    }
    if (dim_) dim_->SetVisible(false);
  }
  // FrameWith and HideHighlight only set offset_; the position is applied here.
  PlaceHighlight();
  if (pictureSprite_) {
    std::int32_t w = 0, h = 0, pw = 0, ph = 0;
    GetSize(&w, &h);
    if (IGBg* picture = GetImage()) picture->GetSize(&pw, &ph);
    // Halves are truncated, so a 40 x 21 item with an 11 x 10 picture places it at (14, 5). A
    // picture larger than the item gets negative coordinates.
    pictureSprite_->SetPosition((w - pw) / 2, (h - ph) / 2, 0);
  }
}

AvgList::AvgList(const BgSize* cell, std::int32_t columns) : VeskBasicList(cell, columns) {}

HRESULT AvgList::SetupSelection(IGBg* select, IGBg* confirm, IGBg* frame) {
  // The old frame leaves the tree before it is replaced, so repeated setups never stack frames.
  if (frame_ && frame_->HasParent()) frame_->Detach();
  if (frame) {
    frame_ = ref_ptr<AvgSelectSprite>(new AvgSelectSprite(frame));
    frame_->SetVisible(false);
    AddChild(frame_.get(), 10);
  } else {
    // Without a frame picture, the sprite holds an empty picture and is never added as a child.
    // Update can still size it, but it is never drawn.
    frame_ = ref_ptr<AvgSelectSprite>(new AvgSelectSprite(CreateBg().get()));
  }
  select_ = ref_ptr<AvgSelectBox>(new AvgSelectBox(select));
  confirm_ = ref_ptr<AvgSelectBox>(new AvgSelectBox(confirm));
  return 0;
}

void AvgList::Update() {
  VeskBasicList::Update();
  if (!frame_) return;
  // The frame takes the list's whole size on each update. Its own Update rebuilds the picture only
  // when that size changes.
  if (HasFocus()) {
    std::int32_t w = 0, h = 0;
    GetSize(&w, &h);
    frame_->SetSize(w, h);
    frame_->SetVisible(true);
  } else {
    frame_->SetVisible(false);
  }
}

void AvgList::CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t, IGBg* image, const BgSize& cell) {
  // Each item holds the list's current boxes. A later SetupSelection gives new boxes only to items
  // made after it.
  ref_ptr<AvgListParts> item(new AvgListParts(select_.get(), confirm_.get()));
  item->SetSizeFromPoint(&cell);
  item->SetImage(image);
  out = ref_ptr<VeskSpriteParts>(item.get());
}
