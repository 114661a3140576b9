// VeskBg::Blt: one image drawn onto another, clipped, optionally stretched, with an opacity
// and a blend type.
#include <cstring>

#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "raster/bg.h"
#include "raster/bg_draw.h"
#include "raster/blit_rows.h"
#include "raster/nearest_blit.h"
#include "raster/raster_view.h"
#include "raster/surface.h"

namespace {

// Process-wide weight tables of the alpha-opacity loop and of the weighted-alpha loop.
BlitWeightTables g_alphaOpacityTables;
// Every image shares both table sets; BltRowsTable prepares one just before its walk, so they hold
// only the latest call's colours.
BlitWeightTables g_weightedAlphaTables;

// The nearest set-up into a geometry of the call's own, then the walk in the given order.
template <typename RowFn>
void NearestLoop(NearestStepping order, const ImageView& dst, const ImageView& src,
                 std::int32_t x, std::int32_t y, const BgRect* srcRect, const BgSize* size,
                 const BgRect* clip, RowFn row) {
  // A local geometry leaves the destination's own record untouched; a false set-up means nothing
  // overlaps, and nothing is drawn.
  BlitGeometry g;
  if (SetupNearestGeometry(g, dst, src, x, y, srcRect, size, clip))
    WalkNearest(g, order, dst, src, row);
}

// The loops onto a destination with alpha: error-first stepping, one pixel operation each.
template <typename PixelOp>
void OverAlphaLoop(const ImageView& dst, const ImageView& src, std::int32_t x, std::int32_t y,
                   const BgRect* srcRect, const BgSize* size, const BgRect* clip, PixelOp op) {
  // Applies the pixel operation to each of the n pixels in every span that WalkNearest hands over.
  NearestLoop(NearestStepping::ERROR_FIRST, dst, src, x, y, srcRect, size, clip,
              [&](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
                for (std::int32_t i = 0; i < n; ++i) op(d + i, s + i);
              });
}

}  // namespace

// Width and height come from GetSize, so an image without pixels gives a 0 x 0 view with a null
// pointer, which Blt tests before drawing.
ImageView ViewOf(IGBg* image) {
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  return ImageView{image->GetPixels(), image->GetPitch(), w, h};
}

void BltRowsOverAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                      const BgRect* r, const BgSize* z, const BgRect* c) {
  BlitGeometry g;
  if (!SetupNearestGeometry(g, d, s, x, y, r, z, c)) return;
  const BlitRowOps& ops = ActiveBlitRowOps();
  // After set-up, unstretched means one source pixel per destination pixel, so a single call
  // covers the clipped rectangle using both pitches instead of walking spans.
  if (g.unstretched) {  // glyphs and pictures: the whole rectangle in one call
    ops.overAlphaRect(d.Row(g.dst.top) + g.dst.left, d.pitch, s.Row(g.src.top) + g.src.left,
                      s.pitch, g.dst.right - g.dst.left, g.dst.bottom - g.dst.top);
    return;
  }
  // A stretched draw walks span by span, and the same row operation runs on each span.
  WalkNearest(g, NearestStepping::ERROR_FIRST, d, s,
              [&ops](std::uint32_t* dp, const std::uint32_t* sp, std::int32_t n) {
                ops.overAlpha(dp, sp, n);
              });
}
void BltRowsAlphaOnAlphaOpa(const ImageView& d, const ImageView& s, std::int32_t x,
                            std::int32_t y, std::int32_t o, const BgRect* r, const BgSize* z,
                            const BgRect* c) {
  OverAlphaLoop(d, s, x, y, r, z, c, [o](std::uint32_t* dp, const std::uint32_t* sp) {
    BlendPixelOverAlphaOpa(dp, sp, o);
  });
}
void BltRowsOpaqueOnAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                          const BgRect* r, const BgSize* z, const BgRect* c) {
  OverAlphaLoop(d, s, x, y, r, z, c, [](std::uint32_t* dp, const std::uint32_t* sp) {
    BlendPixelOverAlphaOpaqueSrc(dp, sp);
  });
}
void BltRowsColorOnAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                         std::int32_t o, const BgRect* r, const BgSize* z, const BgRect* c) {
  OverAlphaLoop(d, s, x, y, r, z, c, [o](std::uint32_t* dp, const std::uint32_t* sp) {
    BlendPixelColorOverAlpha(dp, sp, o);
  });
}

void BltRowsCopy(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                 const BgRect* r, const BgSize* z, const BgRect* c) {
  NearestLoop(NearestStepping::SAMPLE_FIRST, d, s, x, y, r, z, c,
              [](std::uint32_t* dp, const std::uint32_t* sp, std::int32_t n) {
                // memmove tolerates a span that overlaps its own source, as when an image is drawn
                // onto itself.
                std::memmove(dp, sp, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
              });
}
// The alpha blit of a picture known opaque at full opacity: every pixel takes the source's
// colour with its alpha byte cleared, as the alpha row gives an alpha of 255, at a copy's speed.
void BltRowsKnownOpaque(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                        const BgRect* r, const BgSize* z, const BgRect* c) {
  NearestLoop(NearestStepping::SAMPLE_FIRST, d, s, x, y, r, z, c,
              [](std::uint32_t* dp, const std::uint32_t* sp, std::int32_t n) {
                // Only the top byte is dropped; 0xFF336699 becomes 0x00336699.
                for (std::int32_t i = 0; i < n; ++i) dp[i] = sp[i] & 0x00FFFFFFu;
              });
}
void BltRowsOpacity(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                    std::int32_t o, const BgRect* r, const BgSize* z, const BgRect* c) {
  NearestLoop(NearestStepping::SAMPLE_FIRST, d, s, x, y, r, z, c,
              [&ops = ActiveBlitRowOps(), o](std::uint32_t* dp, const std::uint32_t* sp,
                                             std::int32_t n) { ops.opacity(dp, sp, n, o); });
}
void BltRowsAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                  const BgRect* r, const BgSize* z, const BgRect* c) {
  NearestLoop(NearestStepping::SAMPLE_FIRST, d, s, x, y, r, z, c,
              [&ops = ActiveBlitRowOps()](std::uint32_t* dp, const std::uint32_t* sp,
                                          std::int32_t n) { ops.alpha(dp, sp, n); });
}

namespace {

// The two loops whose geometry lives in the destination image.
void BltRowsTable(VeskBg& dst, const ImageView& d, const ImageView& s, std::int32_t x,
                  std::int32_t y, std::uint32_t c1, std::uint32_t c2, const BgRect* r,
                  const BgSize* z, const BgRect* c, BlitWeightTables& tables) {
  // The destination's own record is used rather than a local, so this call's geometry stays on the
  // image afterwards.
  BlitGeometry& g = dst.Geometry();
  if (!SetupNearestGeometry(g, d, s, x, y, r, z, c)) return;
  // Tables are built from the two colours before any row is drawn, and the walk then reads them.
  tables.Prepare(c1, c2);
  const BlitRowOps& ops = ActiveBlitRowOps();
  WalkNearest(g, NearestStepping::SAMPLE_FIRST, d, s,
              [&](std::uint32_t* dp, const std::uint32_t* sp, std::int32_t n) {
                ops.table(dp, sp, n, tables);
              });
}

}  // namespace

void BltRowsWeightedAlpha(VeskBg& dst, const ImageView& d, const ImageView& s, std::int32_t x,
                          std::int32_t y, std::uint32_t c1, std::uint32_t c2, const BgRect* r,
                          const BgSize* z, const BgRect* c) {
  BltRowsTable(dst, d, s, x, y, c1, c2, r, z, c, g_weightedAlphaTables);
}
void BltRowsAlphaOpacity(VeskBg& dst, const ImageView& d, const ImageView& s, std::int32_t x,
                         std::int32_t y, std::int32_t o, const BgRect* r, const BgSize* z,
                         const BgRect* c) {
  // Only the low byte of the opacity counts. c1 holds 255 - o in each of the three low bytes and
  // c2 holds o; o = 128 gives 0x7F7F7F and 0x808080.
  const std::uint32_t op = static_cast<std::uint32_t>(o) & 0xFF;
  BltRowsTable(dst, d, s, x, y, (255 - op) * 0x010101u, op * 0x010101u, r, z, c,
               g_alphaOpacityTables);
}
void BltRowsWeighted(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                     std::uint32_t c1, std::uint32_t c2, const BgRect* r, const BgSize* z,
                     const BgRect* c) {
  NearestLoop(NearestStepping::SAMPLE_FIRST, d, s, x, y, r, z, c,
              [&ops = ActiveBlitRowOps(), c1, c2](std::uint32_t* dp, const std::uint32_t* sp,
                                                  std::int32_t n) { ops.weighted(dp, sp, n, c1, c2); });
}

void BltNormal(VeskBg& dst, const ImageView& d, const ImageView& s, bool srcAlpha, std::int32_t x,
               std::int32_t y, std::int32_t o, const BgRect* srcRect, const BgSize* dstSize,
               const BgRect* clip) {
  // Blt passes o already reduced to 1..255; only 255 takes the plain alpha or copy rows, and any
  // other value takes the opacity variants.
  if (srcAlpha) {
    if (o == 255) BltRowsAlpha(d, s, x, y, srcRect, dstSize, clip);
    else BltRowsAlphaOpacity(dst, d, s, x, y, o, srcRect, dstSize, clip);
  } else {
    if (o == 255) BltRowsCopy(d, s, x, y, srcRect, dstSize, clip);
    else BltRowsOpacity(d, s, x, y, o, srcRect, dstSize, clip);
  }
}

HRESULT VeskBg::Blt(IGBg* source, std::int32_t x, std::int32_t y, std::int32_t opacity,
                    const BgRect* srcRect, const BgSize* dstSize, const BgRect* clip,
                    std::int32_t blend) {
  opaque_ = 0;
  if (!source) FatalError("%s", SJ("VeskBg::Blt ソース画像が指定されていません"));
  // Only the low byte counts: 256 acts as 0 and returns at once, and 511 acts as 255.
  const std::int32_t o = opacity & 0xFF;
  if (o == 0) return S_OK;
  const ImageView d = ViewOf(this), s = ViewOf(source);
  // A missing pixel block on either side draws nothing and still reports success.
  if (!d.pixels || !s.pixels) return S_OK;
  const bool srcAlpha = source->HasAlpha();
  // Overlay is tested before the alpha-destination branch, so it serves both kinds of destination
  // and keeps destination alpha only when the flag byte is exactly 1.
  if (blend == BG_BLEND_OVERLAY) {
    BltOverlay(d, s, x, y, o, srcRect, dstSize, clip, HasAlphaByte() == 1);
    return S_OK;
  }
  // Onto a destination with alpha the blend type is not consulted again, so ADD and SMOOTH draw
  // here the same way as NORMAL.
  if (HasAlphaByte() == 1) {
    if (srcAlpha) {
      if (o == 255) BltRowsOverAlpha(d, s, x, y, srcRect, dstSize, clip);
      else BltRowsAlphaOnAlphaOpa(d, s, x, y, o, srcRect, dstSize, clip);
    } else {
      if (o == 255) BltRowsOpaqueOnAlpha(d, s, x, y, srcRect, dstSize, clip);
      else BltRowsColorOnAlpha(d, s, x, y, o, srcRect, dstSize, clip);
    }
    return S_OK;
  }
  switch (blend) {
    case BG_BLEND_NORMAL:
      // IsKnownOpaque is true only after a CheckOpaque with no later change to the source, so the
      // alpha rows can give way to the alpha-clearing copy.
      if (srcAlpha && o == 255 && source->IsKnownOpaque())
        BltRowsKnownOpaque(d, s, x, y, srcRect, dstSize, clip);
      else
        BltNormal(*this, d, s, srcAlpha, x, y, o, srcRect, dstSize, clip);
      break;
    case BG_BLEND_ADD:
      // ADD passes 0x00FFFFFF with o repeated in each channel; o = 64 gives 0x404040 as the second
      // colour.
      if (srcAlpha)
        BltRowsWeightedAlpha(*this, d, s, x, y, 0x00FFFFFF,
                             static_cast<std::uint32_t>(o) * 0x010101u, srcRect, dstSize, clip);
      else
        BltRowsWeighted(d, s, x, y, 0x00FFFFFF, static_cast<std::uint32_t>(o) * 0x010101u,
                        srcRect, dstSize, clip);
      break;
    case BG_BLEND_SMOOTH:
      BltSmooth(*this, d, s, srcAlpha, x, y, o, srcRect, dstSize, clip);
      break;
    // Any other blend value draws nothing and returns S_OK.
    default:
      break;
  }
  return S_OK;
}

void BltOverlay(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                std::int32_t o, const BgRect* srcRect, const BgSize* dstSize, const BgRect* clip,
                bool keepAlpha) {
  RasterView dv = d;
  // A missing clip falls back to the whole destination and a missing source rectangle to the whole
  // source; a missing size takes the destination's size, not the source's.
  const BgRect c = clip ? *clip : BgRect{0, 0, d.width, d.height};
  const BgRect r = srcRect ? *srcRect : BgRect{0, 0, s.width, s.height};
  const std::int32_t w = dstSize ? dstSize->width : d.width;
  const std::int32_t h = dstSize ? dstSize->height : d.height;
  // SaturatingAdd keeps x + w and y + h from wrapping when a position lies near the int32 limit.
  const BgRect dr{x, y, SaturatingAdd(x, w), SaturatingAdd(y, h)};
  dv.StretchBlt(c, dr, s, r, BLEND_LAYER_OVERLAY, o, keepAlpha, 0);
}
