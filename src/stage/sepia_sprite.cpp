/*
 * Remaps screen pixels through a 256-entry colour table indexed by grey level. LoadTable fills the
 * table and flags it as changed, and UpdateDrawState turns that flag into one redraw. Draw then
 * runs RemapGreyRow over each row of the target's clipped dirty area.
 */
#include "stage/sepia_sprite.h"

#include <algorithm>

#include "presentation/sprite/sprite_draw.h"

namespace {

inline std::uint32_t GreyEntry(std::uint32_t p, const std::uint32_t* table) {
  // The mean of the three low bytes is at most (255 × 3) / 3 = 255, so the index stays inside the
  // table; alpha is ignored.
  return table[((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3];
}

}  // namespace

void RemapGreyRow(std::uint32_t* pixels, std::int32_t count, const std::uint32_t* table) {
  // Runs over every dirty rectangle of every frame the overlay is shown: eight lookups per step,
  // no branch per pixel.
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint32_t* p = pixels + i;
    const std::uint32_t a = GreyEntry(p[0], table), b = GreyEntry(p[1], table), c = GreyEntry(p[2], table),
                        d = GreyEntry(p[3], table), e = GreyEntry(p[4], table), f = GreyEntry(p[5], table),
                        g = GreyEntry(p[6], table), h = GreyEntry(p[7], table);
    p[0] = a, p[1] = b, p[2] = c, p[3] = d, p[4] = e, p[5] = f, p[6] = g, p[7] = h;
  }
  // This loop handles the remaining 0 to 7 pixels; a count of 0 or less writes nothing.
  for (; i < count; ++i) pixels[i] = GreyEntry(pixels[i], table);
}

VeskScSepiaSprite::VeskScSepiaSprite(IGBg* table) {
  SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS);
  LoadTable(table);
}

HRESULT VeskScSepiaSprite::LoadTable(IGBg* picture) {
  // The table is reset first, so a smaller picture, or none, leaves the grey ramp above its
  // entries; entry 0x3C is 0x003C3C3C.
  for (std::uint32_t i = 0; i < 256; ++i) table_[i] = i * 0x010101u;
  if (picture && picture->GetPixels()) {
    std::int32_t w = 0, h = 0;
    picture->GetSize(&w, &h);
    // The 64-bit product keeps large pictures from overflowing. A zero width gives n = 0, so i / w
    // is never evaluated with w at 0.
    const std::int64_t n = std::min<std::int64_t>(std::int64_t{w} * h, 256);
    for (std::int64_t i = 0; i < n; ++i)
      table_[static_cast<std::size_t>(i)] = picture->GetRowTable()[i / w][i % w] & 0x00FFFFFFu;
  }
  tableChanged_ = true;
  return S_OK;
}

bool VeskScSepiaSprite::UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) {
  const bool changed = tableChanged_;
  tableChanged_ = false;
  // The base call comes first, so the short-circuit never skips it.
  return VeskSprite::UpdateDrawState(parent, target) || changed;
}

void VeskScSepiaSprite::Draw(IGBg* target, SpriteDrawState* state, const BgRect* dirty) {
  if (!target || !state || !dirty || !target->GetPixels()) return;
  BgRect area;
  if (!SpriteDrawClip(*state, dirty, &area)) return;
  if (state->hasMatrix) return;
  // The dirty rectangle comes from the screen's own grid, but the screen's edge is the bound.
  BgRect inside;
  if (!IntersectRect(&inside, area, *target->GetRect())) return;
  std::uint32_t* const* rows = target->GetRowTable();
  for (std::int32_t y = inside.top; y < inside.bottom; ++y)
    RemapGreyRow(rows[y] + inside.left, inside.right - inside.left, table_.data());
}
