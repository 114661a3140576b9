/*
 * Fills a sprite's area with one colour. UpdateDrawState copies the set colour and blend into the
 * copies that Draw and GetOpaqueArea read, and reports a change when the base update reports one
 * or either copy changed. Draw uses a rectangle fill when there is no matrix or the corners form
 * an upright box, and a quadrilateral fill at the truncated corners otherwise.
 */
#include "presentation/sprite/sprite_box.h"

#include "presentation/sprite/sprite_draw.h"

VeskSpriteBox::VeskSpriteBox() { SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS); }

bool VeskSpriteBox::UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) {
  // The old copies are kept so that a new colour or blend counts as a change even when the base
  // update reports none.
  const std::int32_t oldBlend = drawnBlend_;
  const std::uint32_t oldColour = drawnColour_;
  drawnBlend_ = blend_;
  drawnColour_ = colour_;
  const bool changed = VeskSprite::UpdateDrawState(parent, target);
  return changed || oldBlend != blend_ || oldColour != colour_;
}

// Opaque only when MulAlpha8 of opacity and colour alpha gives 255; the tests show colour alpha
// 0x80 at opacity 255 yields a coverage of 128, which is not opaque.
bool VeskSpriteBox::GetOpaqueArea(const SpriteDrawState* s, BgRect* area) {
  // A fill at full coverage in the normal blend stores the colour, whatever the target holds.
  return s->visible && MulAlpha8(s->opacity, drawnColour_ >> 24) == 255 && drawnBlend_ == BG_BLEND_NORMAL &&
         SpriteUprightArea(*s, area);
}

void VeskSpriteBox::Draw(IGBg* target, SpriteDrawState* s, const BgRect* dirty) {
  if (!target || !s || !dirty) return;
  BgRect clip;
  // An empty clip means there is nothing to draw.
  if (!SpriteDrawClip(*s, dirty, &clip)) return;
  const std::uint32_t colour = FillColour(drawnColour_);
  const std::int32_t coverage = MulAlpha8(s->opacity, drawnColour_ >> 24);
  if (!s->hasMatrix) {
    // The far edges are summed in 64 bits before they are narrowed, as SpriteUprightArea does.
    const std::int32_t x = TruncPixel(s->position.x - s->offset.x), y = TruncPixel(s->position.y - s->offset.y);
    const BgRect rect{x, y, static_cast<std::int32_t>(std::int64_t{x} + s->size.width),
                      static_cast<std::int32_t>(std::int64_t{y} + s->size.height)};
    target->FillRect(colour, coverage, &rect, &clip, drawnBlend_);
    return;
  }
  const Vec3f* c = s->corners;
  if (IsUprightBox(c)) {
    const BgRect rect{TruncPixel(c[0].x), TruncPixel(c[0].y), TruncPixel(c[3].x), TruncPixel(c[3].y)};
    target->FillRect(colour, coverage, &rect, &clip, drawnBlend_);
  } else {
    const BgPoint corners[4] = {TruncPoint(c[0]), TruncPoint(c[1]), TruncPoint(c[2]), TruncPoint(c[3])};
    target->FillQuad(corners, colour, coverage, &clip, drawnBlend_);
  }
}
