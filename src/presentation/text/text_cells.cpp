// The cells on screen: the typing run, the cell containers with their glyph sprites, and the
// still picture of the whole text.
#include <algorithm>

#include "core/draw_target.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/text/text_sprite.h"

HRESULT VeskTextSpriteContainer::SetCell(VeskTextCell* cell) {
  glyphSprite_.Reset();
  cell_ = cell;
  return 0;
}

HRESULT VeskTextSpriteContainer::SetOffset(const BgRect* rect) {
  if (rect) offset_ = *rect;
  return 0;
}

void VeskTextSpriteContainer::OnEnterRoot() { SetPosition(offset_.left, offset_.top, 0); }

namespace {

// A new image sprite showing the whole image, under the owner at that order, with the image's
// point (left, top) at the sprite's position.
ref_ptr<VeskSpriteBg> ShowImage(VeskJob* owner, IGBg* image, const BgRect& rect, std::int32_t order) {
  ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
  if (!sprite) return {};
  sprite->SetImage(image);
  owner->AddChild(sprite.get(), order);
  sprite->SetOffset(rect.left, rect.top);
  return sprite;
}

}  // namespace

HRESULT VeskTextSpriteContainer::RealizeBg() {
  if (glyphSprite_) return 0;
  if (!owner_ || !cell_) return E_FAIL;
  ref_ptr<IGBg> image;
  BgRect rect{0, 0, 0, 0};
  IUnknown** slot = image.MakeOutSlot();
  owner_->RealizeCellBg(cell_, reinterpret_cast<IGBg**>(slot), &rect, nullptr);
  glyphSprite_ = ShowImage(owner_, image.get(), rect, GetOrder() + 2);
  if (!glyphSprite_) return E_FAIL;
  glyphImage_ = image;
  ref_ptr<IGBg> back;
  slot = back.MakeOutSlot();
  if (SUCCEEDED(owner_->RealizeBg(cell_, reinterpret_cast<IGBg**>(slot), &rect, nullptr)) && back) {
    backSprite_ = ShowImage(owner_, back.get(), rect, GetOrder() + 1);
    if (backSprite_) backImage_ = back;
  }
  return 0;
}

HRESULT VeskTextSpriteContainer::ReleaseParts() {
  if (glyphSprite_) glyphSprite_->Detach();
  if (backSprite_) backSprite_->Detach();
  glyphSprite_.Reset();
  glyphImage_.Reset();
  backSprite_.Reset();
  backImage_.Reset();
  return 0;
}

void VeskTextSpriteContainer::Update() {
  if (!cell_) return;
  if (!glyphSprite_) RealizeBg();
  VeskTextAttrib* a = cell_->attrib.GetRaw();
  if (a && a->effector) {
    a->effector->Apply(this, progress_ / 255.0f);
    return;
  }
  VeskSprite* const parts[] = {glyphSprite_.get(), backSprite_.get()};
  for (VeskSprite* part : parts) {
    if (!part) continue;
    part->SetPosition(offset_.left, offset_.top, 0);
    part->SetAlpha(progress_);
    part->SetVisible(IsVisible());
  }
}

void VeskTextSprite::UpdateCells() {
  if (layoutDirty_) {
    Layout();
    layoutDirty_ = 0;
  }
  const std::int32_t now = time_.GetTime();
  if (!running_) {
    runStart_ = now;
    running_ = true;
  }
  const std::int64_t e = static_cast<std::int64_t>(now) - runStart_;
  bool allDone = true;
  std::int64_t nextStart = -1;  // the earliest cell still to appear: slow typing holds still till then
  for (VeskTextCell& c : cells_) {
    if (!c.placed) continue;
    VeskTextSpriteContainer* box = c.sprite.get();
    if (c.finished) {
      if (box) {
        box->SetProgress(255);
        box->SetVisible(true);
      }
      continue;
    }
    if (e < c.startTime) {
      if (box) box->SetVisible(false);
      allDone = false;
      if (nextStart < 0 || c.startTime < nextStart) nextStart = c.startTime;
    } else if (e < std::int64_t{c.startTime} + c.effectDuration) {
      if (box) {
        box->SetVisible(true);
        // The duration is positive here: e lies in [start, start + duration).
        const auto p = static_cast<std::uint64_t>(e - c.startTime) * 255u /
                       static_cast<std::uint64_t>(c.effectDuration);
        box->SetProgress(static_cast<std::uint8_t>(p));
      }
      allDone = false;
    } else {
      if (box) {
        box->SetProgress(255);
        box->SetVisible(true);
      }
      c.finished = 1;
    }
  }
  if (nextStart >= 0) NoteChangeIn(static_cast<int>(std::min<std::int64_t>(nextStart - e, 1 << 30)));
  if (allDone) {
    runStart_ = 0;
    running_ = false;
  }
}

void VeskTextSprite::ShowAll() {
  for (VeskTextCell& c : cells_) {
    c.finished = 1;
    if (c.sprite) c.sprite->SetProgress(255);
  }
}

bool VeskTextSprite::IsShowComplete() const {
  for (const VeskTextCell& c : cells_)
    if (!(c.flags & (VESK_CELL_BREAK | VESK_CELL_RUBY)) && !c.finished) return false;
  return true;
}

HRESULT VeskTextSprite::RenderToBg(IGBg** out) {
  if (!out) return E_FAIL;
  ref_ptr<IGBg> image = CreateBg();
  if (!image) return E_FAIL;
  Layout();
  const BgSize size = *GetSizePtr();
  // Not CreateBlankBg: the image's own code is the answer.
  const HRESULT hr = image->Create(size.width, size.height, true, false);
  if (FAILED(hr)) return hr;
  for (VeskTextCell& c : cells_) {
    VeskTextSpriteContainer* box = c.sprite.get();
    // Cells the layout did not place (no width, a ruby character without its base) have no
    // place to be drawn at.
    if (!box || !c.placed) continue;
    // A container not yet on screen lends only its glyph: no sprite is made for one picture.
    ref_ptr<IGBg> glyph(box->GetGlyphImage());
    if (!box->GetGlyphSprite()) {
      IUnknown** slot = glyph.MakeOutSlot();
      RealizeCellBg(&c, reinterpret_cast<IGBg**>(slot), nullptr, nullptr);
    }
    if (glyph && glyph->GetPixels()) {
      const BgRect& at = box->GetOffsetRect();
      image->Blt(glyph.get(), at.left, at.top, 255, nullptr, nullptr, nullptr, 0);
    }
  }
  *out = image.get();
  (*out)->AddRef();
  return hr;
}
