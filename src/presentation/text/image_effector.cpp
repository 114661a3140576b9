/*
 * Builds a decorated copy of a picture on a new transparent canvas sized to fit the edge margin
 * and the shadow offset. One grown coverage mask of the source shape is blended twice, first as
 * the shadow and then as the edge, and the face is laid on top last. The two mask placements
 * differ by exactly the shadow offset.
 */
#include "presentation/text/image_effector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "presentation/text/font_maker.h"

namespace {

// Pictures larger than this on a side are refused rather than attempted.
constexpr std::int64_t kMaxSide = 0x7FFF;

// The shape's coverage grown by e: each byte the sum of the source alpha over the
// (2e + 1)-square ending at it, capped at 255, over (w + 2e) × (h + 2e). A source without alpha
// counts as opaque.
std::vector<std::uint8_t> GrownCoverage(IGBg* source, std::int32_t w, std::int32_t h,
                                        std::int32_t e) {
  const bool alpha = source->HasAlpha();
  const std::uint32_t* const* rows = source->GetRowTable();
  const std::int32_t mw = w + 2 * e, mh = h + 2 * e;
  // Summed-area table of the source alpha, one extra row and column of zeros.
  std::vector<std::int64_t> sum(static_cast<std::size_t>(w + 1) * (h + 1), 0);
  const auto at = [&](std::int32_t x, std::int32_t y) -> std::int64_t& {
    return sum[static_cast<std::size_t>(y) * (w + 1) + x];
  };
  // Inclusive prefix sum: at(x + 1, y + 1) holds the alpha total of source pixels [0, x] × [0, y].
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      at(x + 1, y + 1) = (alpha ? rows[y][x] >> 24 : 255) + at(x, y + 1) + at(x + 1, y) - at(x, y);
  std::vector<std::uint8_t> m(static_cast<std::size_t>(mw) * mh, 0);
  for (std::int32_t y = 0; y < mh; ++y) {
    // Window rows [y − 2e, y] clipped to the source; with h 3 and e 1, mask row 4 reads row 2
    // only. An empty window leaves the byte at 0.
    const std::int32_t y0 = std::max(y - 2 * e, 0), y1 = std::min(y + 1, h);
    if (y0 >= y1) continue;
    for (std::int32_t x = 0; x < mw; ++x) {
      const std::int32_t x0 = std::max(x - 2 * e, 0), x1 = std::min(x + 1, w);
      if (x0 >= x1) continue;
      // Four-corner rectangle sum, capped because seven pixels of 40 already give 280.
      const std::int64_t s = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
      m[static_cast<std::size_t>(y) * mw + x] = static_cast<std::uint8_t>(std::min<std::int64_t>(s, 255));
    }
  }
  return m;
}

std::pair<std::uint32_t, std::uint32_t> Colours(std::int32_t mode, DecorationColor c1,
                                                DecorationColor c2) {
  // Only mode 2 gives a distinct second colour; every other mode repeats colour 1.
  return {c1.ToArgb(), (mode == 2 ? c2 : c1).ToArgb()};
}

}  // namespace

HRESULT VeskImageEffector::MakeDecorated(const ImageDecoration* decoration, IGBg* source,
                                         IGBg** out) {
  if (!decoration || !source || !out) return E_FAIL;
  const ImageDecoration& d = *decoration;
  std::int32_t w = 0, h = 0;
  source->GetSize(&w, &h);
  const bool edge = d.edgeMode != 0, shadow = d.shadowMode != 0;
  // A disabled edge adds no margin.
  const std::int64_t e = edge ? std::max(d.edgeSize, 0) : 0;
  // Kept in 64 bits so an edge size near 2^30 or an offset of INT32_MIN cannot overflow before the
  // size check. A negative offset moves the picture right or down by its size so the shadow stays
  // on the canvas.
  std::int64_t W = w + 2 * e, H = h + 2 * e, ox = e, oy = e;
  if (shadow) {
    const std::int64_t dx = d.shadowDx, dy = d.shadowDy;
    if (dx < 0) ox -= dx;
    if (dy < 0) oy -= dy;
    W += std::abs(dx);
    H += std::abs(dy);
  }
  if (W > kMaxSide || H > kMaxSide || !source->GetPixels()) return VESK_E_EFFECTOR_IMAGE;
  ref_ptr<IGBg> image = CreateBlankBg(static_cast<std::int32_t>(W), static_cast<std::int32_t>(H), true, false);
  if (!image || !image->GetPixels()) return VESK_E_EFFECTOR_IMAGE;
  const auto e32 = static_cast<std::int32_t>(e);
  const auto x0 = static_cast<std::int32_t>(ox), y0 = static_cast<std::int32_t>(oy);
  if (shadow || edge) {
    const std::vector<std::uint8_t> mask = GrownCoverage(source, w, h, e32);
    const std::int32_t mw = w + 2 * e32, mh = h + 2 * e32;
    if (shadow) {
      const auto [c1, c2] = Colours(d.shadowMode, d.shadowColor1, d.shadowColor2);
      // The mask goes at the positive part of the offset, while the edge below goes at minus its
      // negative part, so the shadow lands exactly (dx, dy) from the edge.
      BlendCoverage(image.get(), std::max(d.shadowDx, 0), std::max(d.shadowDy, 0), mw, mh,
                    mask.data(), 1, mw, false, c1, c2);
    }
    if (edge) {
      const auto [c1, c2] = Colours(d.edgeMode, d.edgeColor1, d.edgeColor2);
      // Mask column x covers source columns x − 2e to x, so at x0 − e each source pixel spreads e
      // pixels to either side.
      BlendCoverage(image.get(), x0 - e32, y0 - e32, mw, mh, mask.data(), 1, mw, false, c1, c2);
    }
  }
  // A face that is not fully opaque needs the picture drawn beneath it to tint.
  const bool seeThrough = d.faceColor1.a < 255 || (d.faceMode == 2 && d.faceColor2.a < 255);
  if (d.faceMode == 0 || seeThrough)
    image->Blt(source, x0, y0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  if (d.faceMode != 0) {
    const auto [c1, c2] = Colours(d.faceMode, d.faceColor1, d.faceColor2);
    if (source->HasAlpha()) {
      // The fourth byte of each 32-bit pixel, stepped by 4 and by the source's pitch.
      const auto* alpha = reinterpret_cast<const std::uint8_t*>(source->GetPixels()) + 3;
      BlendCoverage(image.get(), x0, y0, w, h, alpha, 4, source->GetPitch(), true, c1, c2);
    } else {
      BlendCoverage(image.get(), x0, y0, w, h, nullptr, 0, 0, false, c1, c2);
    }
  }
  *out = image.get();
  (*out)->AddRef();
  // The caller's pointer holds its own reference, taken before image drops its one.
  return 0;
}
