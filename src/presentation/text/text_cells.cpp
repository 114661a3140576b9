// The cells on screen: the typing run, the cell containers with their glyph sprites, and the
// still picture of the whole text.
#include "core/class_ids.h"
#include "core/draw_target.h"
#include "core/interface_mng.h"
#include "presentation/text/text_sprite.h"

namespace {

// One decorated glyph: the picture's top-left at position − offset, with the sprite's opacity;
// under a matrix, mapped onto the transformed box.
class GlyphSprite : public VeskSprite {
 public:
  explicit GlyphSprite(IGBg* image) : image_(image) {
    SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS);
    std::int32_t w = 0, h = 0;
    if (image) image->GetSize(&w, &h);
    size_ = BgSize{w, h};
    SetSize(w, h);
  }
  void Draw(IGBg* target, SpriteDrawState* s, const BgRect* rect) override {
    if (!image_ || size_.width <= 0 || size_.height <= 0) return;
    BgRect clip = *rect;
    if (s->clips && !IntersectRect(&clip, clip, s->clip)) return;
    if (!s->hasMatrix) {
      target->Blt(image_.get(), Trunc(s->position.x - s->offset.x),
                  Trunc(s->position.y - s->offset.y), s->opacity, nullptr, &s->size, &clip,
                  BG_BLEND_NORMAL);
      return;
    }
    const BgPoint source[4] = {{0, 0}, {size_.width, 0}, {0, size_.height}, {size_.width, size_.height}};
    BgPoint corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = BgPoint{Trunc(s->corners[k].x), Trunc(s->corners[k].y)};
    target->BltQuad(image_.get(), source, corners, s->opacity, &clip, false, BG_BLEND_NORMAL);
  }

 private:
  ref_ptr<IGBg> image_;
  BgSize size_{0, 0};
};

}  // namespace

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

HRESULT VeskTextSpriteContainer::RealizeBg() {
  if (glyphSprite_) return 0;
  if (!owner_ || !cell_) return E_FAIL;
  ref_ptr<IGBg> image;
  BgRect rect{0, 0, 0, 0};
  IUnknown** slot = image.MakeOutSlot();
  owner_->RealizeCellBg(cell_, reinterpret_cast<IGBg**>(slot), &rect, nullptr);
  glyphImage_ = image;
  glyphSprite_ = ref_ptr<VeskSprite>(new GlyphSprite(image.get()));
  owner_->AddChild(glyphSprite_.get(), GetOrder() + 2);
  glyphSprite_->SetOffset(rect.left, rect.top);
  ref_ptr<IGBg> back;
  slot = back.MakeOutSlot();
  if (SUCCEEDED(owner_->RealizeBg(cell_, reinterpret_cast<IGBg**>(slot), &rect, nullptr)) && back) {
    backImage_ = back;
    backSprite_ = ref_ptr<VeskSprite>(new GlyphSprite(back.get()));
    owner_->AddChild(backSprite_.get(), GetOrder() + 1);
    backSprite_->SetOffset(rect.left, rect.top);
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
  for (VeskSprite* part : {glyphSprite_.get(), backSprite_.get()}) {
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
  ref_ptr<IGBg> image;
  HRESULT hr = CreateByClassId(CLSID_VeskBg, image);
  if (FAILED(hr) || !image) return FAILED(hr) ? hr : E_FAIL;
  Layout();
  const BgSize size = *GetSizePtr();
  hr = image->Create(size.width, size.height, true, false);
  if (FAILED(hr)) return hr;
  for (VeskTextCell& c : cells_) {
    VeskTextSpriteContainer* box = c.sprite.get();
    // Cells the layout did not place (no width, a ruby character without its base) have no
    // place to be drawn at.
    if (!box || !c.placed) continue;
    const bool temporary = !box->GetGlyphSprite();
    if (temporary) box->RealizeBg();
    if (IGBg* glyph = box->GetGlyphImage(); glyph && glyph->GetPixels()) {
      const BgRect& at = box->GetOffsetRect();
      image->Blt(glyph, at.left, at.top, 255, nullptr, nullptr, nullptr, 0);
    }
    if (temporary) box->ReleaseParts();
  }
  *out = image.get();
  (*out)->AddRef();
  return hr;
}
