// The image fills: FillRect (a colour at an opacity in a blend type) and FillAlpha (a colour
// laid through the alpha of a mask image placed like a blit's source).
#include "core/diagnostics.h"
#include "raster/bg.h"
#include "raster/bg_draw.h"
#include "raster/colour_mix_row.h"
#include "raster/surface.h"

namespace {

using pixel_op::Ch;
using pixel_op::Pack;

// The area of a fill on the image, false when empty.
bool FillBounds(const ImageView& v, const BgRect* rect, const BgRect* clip, BgRect* area) {
  *area = BgRect{0, 0, v.width, v.height};
  // The clip is applied before the rectangle; an intersection that returns false ends the fill
  // with nothing drawn.
  if (clip && !IntersectRect(area, *area, *clip)) return false;
  if (rect && !IntersectRect(area, *area, *rect)) return false;
  // Both intersections may still leave a zero-width or zero-height area, which counts as empty.
  return area->left < area->right && area->top < area->bottom;
}

// Hands each clipped row to op as one span, for row kernels that take a pointer and a count.
template <typename RowOp>
void FillRows(VeskBg& bg, const BgRect* rect, const BgRect* clip, const RowOp& op) {
  const ImageView v = ViewOf(&bg);
  BgRect area;
  if (!v.pixels || !FillBounds(v, rect, clip, &area)) return;
  for (std::int32_t y = area.top; y < area.bottom; ++y) op(v.Row(y) + area.left, area.right - area.left);
}

// Calls op on each pixel of the clipped area by reference, so op changes the pixel in place.
template <typename Op>
void FillArea(VeskBg& bg, const BgRect* rect, const BgRect* clip, Op op) {
  const ImageView v = ViewOf(&bg);
  BgRect area;
  if (!v.pixels || !FillBounds(v, rect, clip, &area)) return;
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint32_t* row = v.Row(y);
    for (std::int32_t x = area.left; x < area.right; ++x) op(row[x]);
  }
}

}  // namespace

HRESULT VeskBg::FillRect(std::uint32_t colour, std::int32_t opacity, const BgRect* rect,
                         const BgRect* clip, std::int32_t blend) {
  // opaque_ is cleared before any early return, even when opacity 0 or an unknown blend leaves the
  // pixels untouched.
  opaque_ = 0;
  // Only the low byte of opacity counts: 256 becomes 0 and returns at once.
  const std::uint32_t o = static_cast<std::uint32_t>(opacity) & 0xFF;
  if (o == 0) return S_OK;
  const std::uint32_t c = colour & 0x00FFFFFF;
  // With an alpha byte the blend type is not consulted; opacity 255 writes the colour with alpha
  // 0xFF.
  if (HasAlphaByte() == 1) {
    if (o == 255)
      FillArea(*this, rect, clip, [c](std::uint32_t& p) { p = 0xFF000000u | c; });
    else
      FillArea(*this, rect, clip, [c, o](std::uint32_t& p) { BlendPixelColorOverAlpha(&p, &c, o); });
    return S_OK;
  }
  switch (blend) {
    case BG_BLEND_NORMAL:
    case BG_BLEND_SMOOTH:
      // Without an alpha byte a full-opacity fill writes the colour with alpha 0; a partial one
      // runs the active colour-mix kernel over each clipped row.
      if (o == 255)
        FillArea(*this, rect, clip, [c](std::uint32_t& p) { p = c; });
      else
        FillRows(*this, rect, clip,
                 [c, o, mix = ActiveColourMixRow()](std::uint32_t* row, std::int32_t n) { mix(row, n, c, o); });
      return S_OK;
    case BG_BLEND_ADD:
      // S[255][c] = c: at opacity 255 this is the plain saturating add.
      FillArea(*this, rect, clip, [c, o](std::uint32_t& p) { BlendPixelColorAdd(&p, &c, o); });
      return S_OK;
    // Any other blend value fails after opaque_ has already been cleared.
    default:
      return E_FAIL;
  }
}

HRESULT VeskBg::FillAlpha(IGBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour,
                          std::int32_t weight, const BgRect* srcRect, const BgSize* dstSize,
                          const BgRect* clip) {
  opaque_ = 0;
  if (!mask) return E_FAIL;
  if (mask->HasAlpha()) return FillAlphaRows(*this, mask, x, y, colour, weight, srcRect, dstSize, clip);
  // Masks without alpha are accepted only when their user data is -1.
  if (mask->GetUserData() != -1) {
    g_WarningBox.Printf("%s", "FillAlpha:Can't use  this method");
    return E_FAIL;
  }
  // Such a mask's pixels are not read: a rectangle at (x, y) of dstSize, or of the mask's own
  // size, is filled at weight with the normal blend, and srcRect goes unused.
  std::int32_t w = 0, h = 0;
  if (dstSize) {
    w = dstSize->width;
    h = dstSize->height;
  } else {
    mask->GetSize(&w, &h);
  }
  // SaturatingAdd keeps right and bottom from wrapping when x or y plus the size passes the int32
  // range.
  const BgRect r{x, y, SaturatingAdd(x, w), SaturatingAdd(y, h)};
  return FillRect(colour, weight, &r, clip, BG_BLEND_NORMAL);
}

HRESULT FillAlphaRows(VeskBg& dst, IGBg* mask, std::int32_t x, std::int32_t y,
                      std::uint32_t colour, std::int32_t weight, const BgRect* srcRect,
                      const BgSize* size, const BgRect* clip) {
  // Only weight's low byte counts; 0 draws nothing and succeeds.
  const std::uint32_t wt = static_cast<std::uint32_t>(weight) & 0xFF;
  if (wt == 0) return S_OK;
  const ImageView d = ViewOf(&dst), m = ViewOf(mask);
  BlitGeometry& g = dst.Geometry();
  // The nearest-sampling geometry lives in the destination's BlitGeometry; when setup finds
  // nothing to draw the call still succeeds.
  if (!SetupNearestGeometry(g, d, m, x, y, srcRect, size, clip)) return S_OK;
  const std::uint32_t c = colour & 0x00FFFFFF;
  WalkNearest(g, NearestStepping::SAMPLE_FIRST, d, m,
              [&](std::uint32_t* dp, const std::uint32_t* mp, std::int32_t n) {
                for (std::int32_t i = 0; i < n; ++i) {
                  // w is mask alpha scaled by weight, at most (255 * 255) >> 8 = 254, so inv is at
                  // least 2: at mask alpha 255 and weight 255, a channel of 200 over 0 gives (200
                  // * 254) >> 8 = 198.
                  const std::uint32_t w = ((mp[i] >> 24) * wt) >> 8, inv = 256 - w, p = dp[i];
                  dp[i] = Pack(((Ch(c, 0) * w) >> 8) + ((Ch(p, 0) * inv) >> 8),
                               ((Ch(c, 1) * w) >> 8) + ((Ch(p, 1) * inv) >> 8),
                               ((Ch(c, 2) * w) >> 8) + ((Ch(p, 2) * inv) >> 8), 0);
                }
              });
  return S_OK;
}
