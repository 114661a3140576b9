// The image's quadrilateral operations: BltQuad, BltParallelogram and FillQuad, each an
// instance of the scan converter with the per-pixel operation chosen from the alpha flags, the
// opacity and the blend type.
#include "raster/bg.h"
#include "raster/bg_draw.h"
#include "raster/quad_raster.h"
#include "raster/surface.h"

namespace {

// Each functor adapts one blend routine to the op(pixel&, sourcePixel, opacity) form that the scan
// converter calls per pixel; the ones that ignore the third argument are picked only when the
// opacity is 255.
struct OverAlpha { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t) const { BlendPixelOverAlpha(&d, &s); } };
struct AlphaOpa { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { BlendPixelOverAlphaOpa(&d, &s, static_cast<std::uint32_t>(o)); } };
struct OpaqueOverAlpha { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t) const { BlendPixelOverAlphaOpaqueSrc(&d, &s); } };
struct ColorOnAlpha { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { BlendPixelColorOverAlpha(&d, &s, static_cast<std::uint32_t>(o)); } };
// Every byte d + 2 floor((s - d) 128 a / 65536), clamped: the packed lerp by the source alpha.
struct LerpBySourceAlpha { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t) const { d = pixel_op::PackedLerpPixel(d, s, s >> 24); } };
struct Over { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { BlendPixelOverOpaque(&d, &s, static_cast<std::uint32_t>(o)); } };
// kPlainCopy lets RasterizeQuad queue whole spans for the copy kernel instead of calling this per
// pixel.
struct CopyPixels { static constexpr bool kPlainCopy = true; void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t) const { d = s; } };
struct OverOpa { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { d = pixel_op::MixColour(d, s, static_cast<std::uint32_t>(o)); } };
struct AddOpa { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { BlendPixelAddOpa(&d, &s, static_cast<std::uint32_t>(o)); } };
// Saturating add of S[o][s]: at o = 255, min(255, d + s).
struct AddOpaque { void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t o) const { BlendPixelColorAdd(&d, &s, static_cast<std::uint32_t>(o)); } };

}  // namespace

// Picks the per-pixel operation from three things: whether the destination has an alpha byte,
// whether the source has alpha, and the opacity (255 or less); without destination alpha, the add
// blend also changes the choice.
HRESULT VeskBg::BltQuad(IGBg* source, const BgPoint* srcPoints, const BgPoint* dstCorners,
                        std::int32_t opacity, const BgRect* clip, bool spanEndExclusive,
                        std::int32_t blend) {
  // Reset on every call, before any of the early returns below.
  opaque_ = 0;
  // Only the low byte counts: 0x1FF acts as 255, and 0x100 as 0.
  const std::int32_t o = opacity & 0xFF;
  // Zero opacity succeeds before the pointers are checked, so null arguments then still return
  // S_OK.
  if (o == 0) return S_OK;
  if (!source || !srcPoints || !dstCorners) return E_FAIL;
  const bool dstAlpha = HasAlphaByte() == 1;
  // Without a destination alpha byte only normal, smooth and add blends are accepted; with one,
  // the blend type is never consulted.
  if (!dstAlpha && blend != BG_BLEND_NORMAL && blend != BG_BLEND_SMOOTH && blend != BG_BLEND_ADD)
    return E_FAIL;
  const QuadDestView d = ViewOf(this);
  std::int32_t sw = 0, sh = 0;
  source->GetSize(&sw, &sh);
  // A destination or source without pixels draws nothing and still succeeds.
  if (!d.pixels || !source->GetPixels()) return S_OK;
  const QuadSourceView s{source->GetRowTable(), sw, sh};
  const bool srcAlpha = source->HasAlpha();
  // Each call instantiates RasterizeQuad for one functor type; its 0 result becomes the returned
  // HRESULT.
  auto run = [&](auto op) {
    return RasterizeQuad(d, s, op, srcPoints, dstCorners, o, clip, spanEndExclusive);
  };
  if (dstAlpha) {
    if (srcAlpha) return o == 255 ? run(OverAlpha{}) : run(AlphaOpa{});
    return o == 255 ? run(OpaqueOverAlpha{}) : run(ColorOnAlpha{});
  }
  if (blend == BG_BLEND_ADD) return srcAlpha ? run(AddOpa{}) : run(AddOpaque{});
  if (srcAlpha) return o == 255 ? run(LerpBySourceAlpha{}) : run(Over{});
  // An opaque source at full opacity is a plain copy, the only case that reaches the batched copy
  // kernel.
  return o == 255 ? run(CopyPixels{}) : run(OverOpa{});
}

HRESULT VeskBg::BltParallelogram(IGBg* source, const BgRect* srcRect, const BgPoint* dstPoints,
                                 std::int32_t opacity, const BgRect* clip, std::int32_t blend) {
  opaque_ = 0;
  if ((opacity & 0xFF) == 0) return S_OK;
  if (!source || !dstPoints) return E_FAIL;
  BgRect r{0, 0, 0, 0};
  // Without srcRect the whole source is used: left and top stay 0, right and bottom take its size.
  if (srcRect) {
    r = *srcRect;
  } else {
    source->GetSize(&r.right, &r.bottom);
  }
  // Source corners in the scan converter's order: top-left, top-right, bottom-left, bottom-right.
  const BgPoint src[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  // The fourth corner completes the parallelogram; wrapping arithmetic, the range check of the
  // scan converter refuses what does not fit.
  auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
  // The fourth corner is p1 + p2 - p0; for example, (0,0), (10,0) and (0,5) give (10,5).
  const BgPoint dst[4] = {dstPoints[0], dstPoints[1], dstPoints[2],
                          {wrap(std::int64_t{dstPoints[1].x} + dstPoints[2].x - dstPoints[0].x),
                           wrap(std::int64_t{dstPoints[1].y} + dstPoints[2].y - dstPoints[0].y)}};
  // Spans here always end on the right edge's source point.
  return BltQuad(source, src, dst, opacity, clip, false, blend);
}

HRESULT VeskBg::FillQuad(const BgPoint* corners, std::uint32_t colour, std::int32_t opacity,
                         const BgRect* clip, std::int32_t blend) {
  opaque_ = 0;
  const std::int32_t o = opacity & 0xFF;
  if (o == 0) return S_OK;
  if (!corners) return E_FAIL;
  const bool dstAlpha = HasAlphaByte() == 1;
  if (!dstAlpha && blend != BG_BLEND_NORMAL && blend != BG_BLEND_SMOOTH && blend != BG_BLEND_ADD)
    return E_FAIL;
  const QuadDestView d = ViewOf(this);
  if (!d.pixels) return S_OK;
  auto run = [&](auto op, std::uint32_t c) { return RasterizeQuadFill(d, op, corners, c, o, clip); };
  // The colour's alpha byte is set to 255 before it is blended into an alpha destination.
  if (dstAlpha) return run(ColorOnAlpha{}, colour | 0xFF000000u);
  // Without destination alpha, blends other than add fall through to the opacity mix.
  if (blend == BG_BLEND_ADD) return run(AddOpaque{}, colour);
  return run(OverOpa{}, colour);
}
