/*
 * Holds a picture and picks the part to draw: the whole picture, one cell, a layer rectangle or a
 * given rectangle, with the sprite resized to it. UpdateDrawState copies the image, rectangle and
 * blend into drawn copies before the base pass runs. Draw and GetOpaqueArea read only those
 * copies, so setters between updates affect the next frame. The optional image source is handed
 * the sprite during each update. Draw picks a plain or stretched blit, a parallelogram or a
 * general quad from the shape of the transformed corners.
 */
#include "presentation/sprite/sprite_bg.h"

#include <algorithm>

#include "core/draw_target.h"
#include "presentation/image/bg_info.h"
#include "presentation/sprite/sprite_draw.h"

namespace {

bool SameRect(const BgRect& a, const BgRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

VeskSpriteBg::VeskSpriteBg() { SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS); }

bool VeskSpriteBg::HoldImage(IGBg* image) {
  // Null keeps rect_ and the size and returns false, so the callers answer S_OK.
  if (!image) {
    image_.Reset();
    source_.Reset();
    return false;
  }
  // The same image keeps its cached metadata node.
  if (image != image_.get()) {
    image_ = ref_ptr<IGBg>(image);
    info_.Reset();
  }
  return true;
}

IGCDBNode* VeskSpriteBg::Info() {
  // Fetched on first use and cached until the image changes.
  if (!info_ && image_) info_ = ref_ptr<IGCDBNode>(image_->GetInfo());
  return info_.get();
}

HRESULT VeskSpriteBg::SetImageLayer(IGBg* image, const char* layer, std::int32_t index) {
  return HoldImage(image) ? SetLayer(layer, index) : S_OK;
}

HRESULT VeskSpriteBg::SetImageRect(IGBg* image, const BgRect* rect) {
  return HoldImage(image) ? SetSourceRect(rect) : S_OK;
}

HRESULT VeskSpriteBg::SetImage(IGBg* image) { return HoldImage(image) ? SetCell(0) : S_OK; }

HRESULT VeskSpriteBg::GetImage(IGBg** out, BgRect* rect) {
  if (!image_ || !out) return E_FAIL;
  image_.CopyTo(out);
  if (rect) *rect = rect_;
  return S_OK;
}

HRESULT VeskSpriteBg::SetLayer(const char* layer, std::int32_t index) {
  if (!image_) return E_FAIL;
  // An undescribed rectangle, or one whose "rect" is not a list of integers, leaves an empty
  // sprite; the shared picture's metadata is only read.
  BgRect rect{0, 0, 0, 0};
  if (FAILED(ReadLayerRect(Info(), layer, index, &rect))) rect = BgRect{0, 0, 0, 0};
  return SetSourceRect(&rect);
}

HRESULT VeskSpriteBg::SetSourceRect(const BgRect* rect) {
  if (!image_) return E_FAIL;
  // An inverted rectangle gives a negative size.
  rect_ = rect ? *rect : *image_->GetRect();
  SetSize(rect_.right - rect_.left, rect_.bottom - rect_.top);
  return S_OK;
}

HRESULT VeskSpriteBg::SetCell(std::int32_t index) {
  if (!image_) return E_FAIL;
  IGCDBNode* info = Info();
  if (!info) return SetSourceRect(nullptr);
  // Cells lie side by side, each w wide and h tall.
  const std::int32_t w = ReadInfoLong(info, "PgxInfo/width");
  const std::int32_t h = ReadInfoLong(info, "PgxInfo/height");
  const std::int32_t num = ReadInfoLong(info, "PgxInfo/num");
  // Zero or one cell means the whole picture.
  if (num <= 1) return SetSourceRect(nullptr);
  // Damaged metadata may overflow; the rectangle then wraps as 32-bit arithmetic does.
  const std::int64_t n = std::min(index, num - 1);
  // With width 32, num 4 and index 5, n = 3 and the rectangle is {96, 0, 128, h}. The products run
  // in 64 bits before narrowing.
  const BgRect rect{static_cast<std::int32_t>(w * n), 0, static_cast<std::int32_t>(w * (n + 1)), h};
  return SetSourceRect(&rect);
}

HRESULT VeskSpriteBg::GetSourceRect(BgRect* out) {
  if (!image_ || !out) return E_FAIL;
  *out = rect_;
  return S_OK;
}

HRESULT VeskSpriteBg::SetImageSource(IGImage* source) {
  source_ = ref_ptr<IGImage>(source);
  return S_OK;
}

bool VeskSpriteBg::UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) {
  // The old copies are kept to compare against after the new ones are taken.
  ref_ptr<IGBg> oldImage = drawnImage_;
  const BgRect oldRect = drawnRect_;
  const std::int32_t oldBlend = drawnBlend_;
  drawnImage_ = image_;
  drawnRect_ = rect_;
  drawnBlend_ = blend_;
  // What the provider changes shows at the next update.
  if (source_) source_->UpdateSprite(this);
  const bool changed = VeskSprite::UpdateDrawState(parent, target);
  // A rectangle change counts only while there is an image.
  return changed || oldBlend != blend_ || oldImage.get() != image_.get() ||
         (image_ && !SameRect(oldRect, rect_));
}

bool VeskSpriteBg::GetOpaqueArea(const SpriteDrawState* s, BgRect* area) {
  IGBg* image = drawnImage_.get();
  IGBg* onto = s->target ? s->target->GetImage() : nullptr;
  // Its own target's picture would be copied onto itself.
  if (!s->visible || s->opacity != 255 || drawnBlend_ != BG_BLEND_NORMAL || !image || !image->GetPixels() ||
      !onto || onto == image)
    return false;
  // Alpha 255 throughout blends to the picture's own colours, but only onto a target without
  // alpha.
  if (image->HasAlpha() && (!image->IsKnownOpaque() || onto->HasAlpha())) return false;
  // A source rectangle within the picture reaches every pixel of the box, stretched or not; one
  // that leaves it draws only the part inside.
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  const BgRect& r = drawnRect_;
  // An empty rectangle, or one leaving the picture, is refused.
  if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.left >= r.right || r.top >= r.bottom) return false;
  return SpriteUprightArea(*s, area);
}

void VeskSpriteBg::Draw(IGBg* target, SpriteDrawState* s, const BgRect* dirty) {
  if (!drawnImage_ || !target || !s || !dirty) return;
  BgRect clip;
  if (!SpriteDrawClip(*s, dirty, &clip)) return;
  IGBg* image = drawnImage_.get();
  const std::int32_t opacity = s->opacity;
  if (!s->hasMatrix) {
    const BgSize size = s->size;
    // The top-left is position − offset, and the source rectangle is stretched to the state's
    // size.
    target->Blt(image, TruncPixel(s->position.x - s->offset.x), TruncPixel(s->position.y - s->offset.y), opacity,
                &drawnRect_, &size, &clip, drawnBlend_);
    return;
  }
  const Vec3f* c = s->corners;
  if (IsUprightBox(c)) {
    const BgPoint at = TruncPoint(c[0]), end = TruncPoint(c[3]);
    // Differences are taken in 64 bits before narrowing.
    const BgSize size{static_cast<std::int32_t>(std::int64_t{end.x} - at.x),
                      static_cast<std::int32_t>(std::int64_t{end.y} - at.y)};
    target->Blt(image, at.x, at.y, opacity, &drawnRect_, &size, &clip, drawnBlend_);
  } else if (TruncPixel((c[3].x - c[2].x) - (c[1].x - c[0].x)) == 0) {
    const BgPoint points[3] = {TruncPoint(c[0]), TruncPoint(c[1]), TruncPoint(c[2])};
    target->BltParallelogram(image, &drawnRect_, points, opacity, &clip, drawnBlend_);
  } else {
    const BgRect& r = drawnRect_;
    // Otherwise each source corner is mapped to its transformed corner, in the same corner order.
    const BgPoint from[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    const BgPoint to[4] = {TruncPoint(c[0]), TruncPoint(c[1]), TruncPoint(c[2]), TruncPoint(c[3])};
    target->BltQuad(image, from, to, opacity, &clip, false, drawnBlend_);
  }
}
