/*
 * Builds the affine row kernels by stamping four templates through macros. Nearest kernels gather
 * samples into a stack block and pass it to a blend row kernel. Bilinear kernels interpolate each
 * pixel and combine it with one of the Bi operations. PortableAffineKernels fills the slot table,
 * MmxAffineKernels overwrites five slots of it, and SelectAffineSlots installs the Mmx table only
 * when the selection reports Mmx.
 */
#include "raster/affine_rows.h"

#include <cstddef>

#include "raster/basic_blend.h"
#include "raster/blend_pixel.h"
#include "raster/pixel_kernels.h"

namespace {

using U32 = std::uint32_t;
using I32 = std::int32_t;
using namespace blend_pixel;

// The row is widened to ptrdiff_t before it is multiplied by the byte pitch, so row times pitch is
// not computed in 32 bits; x >> 16 then indexes whole pixels.
inline const U32* At(const U32* src, I32 pitch, I32 x, I32 y) {
  return reinterpret_cast<const U32*>(reinterpret_cast<const std::uint8_t*>(src) +
                                      static_cast<std::ptrdiff_t>(y >> 16) * pitch) +
         (x >> 16);
}

// The nearest samples of a run are gathered and handed to the blend row kernel in blocks, so
// that each pixel is combined by exactly that kernel's arithmetic.
constexpr I32 kBlock = 64;

template <class Combine>
void NearestRun(U32* dst, I32 count, const U32* src, I32 x, I32 y, I32 xs, I32 ys, I32 pitch,
                Combine combine) {
  // The fixed 64-pixel buffer bounds stack use whatever the count: a run of 150 goes out as blocks
  // of 64, 64 and 22.
  U32 samples[kBlock];
  // A count of 0 or less skips the loop, so nothing is read or written.
  while (count > 0) {
    const I32 n = count < kBlock ? count : kBlock;
    // x and y keep advancing across blocks, so a block boundary does not restart the position.
    for (I32 i = 0; i < n; ++i, x += xs, y += ys) samples[i] = *At(src, pitch, x, y);
    combine(dst, samples, n);
    dst += n;
    count -= n;
  }
}

template <BlendRowFn kRow>
void Nearest(U32* dst, I32 count, const U32* src, I32 x, I32 y, I32 xs, I32 ys, I32 pitch) {
  // The lambda adapts the blend row signature to the combine callback that NearestRun calls per
  // block.
  NearestRun(dst, count, src, x, y, xs, ys, pitch,
             [](U32* d, const U32* s, I32 n) { kRow(d, s, n); });
}
template <BlendRowOpaFn kRow>
void NearestOpa(U32* dst, I32 count, const U32* src, I32 x, I32 y, I32 xs, I32 ys, I32 pitch,
                I32 o) {
  // Opacity is captured by value and handed unchanged to each block's row kernel.
  NearestRun(dst, count, src, x, y, xs, ys, pitch,
             [o](U32* d, const U32* s, I32 n) { kRow(d, s, n, o); });
}

// Maps 0..255 onto 0..256 so a full weight reaches the far sample: 255 becomes 256, 128 becomes
// 129, and 127 stays 127.
inline U32 Widen(U32 w) { return w + (w >> 7); }

template <bool kWidenX>
inline U32 Sample(const U32* src, I32 pitch, I32 x, I32 y) {
  const U32* p0 = At(src, pitch, x, y);
  // p1 is the same column one source row down; p0[1] and p1[1] are the right neighbours.
  const U32* p1 = reinterpret_cast<const U32*>(reinterpret_cast<const std::uint8_t*>(p0) + pitch);
  // Bits 8..15 of a 16.16 position are the top eight bits of the fraction, so 0x8000 gives 128.
  U32 wx = static_cast<U32>(x >> 8) & 255;
  if (kWidenX) wx = Widen(wx);
  const U32 wy = Widen(static_cast<U32>(y >> 8) & 255);
  // Interpolates horizontally on both rows first, then vertically between the two results.
  return LerpEvery(LerpEvery(p0[0], p0[1], wx), LerpEvery(p1[0], p1[1], wx), wy);
}

// Bilinear combine operations: (destination, interpolated v, widened opacity).
struct Bi {
  static U32 Copy(U32, U32 v, U32) { return v; }
  static U32 CopyOpa(U32 d, U32 v, U32 o) { return LerpEvery(d, v, o); }
  static U32 Premul(U32 d, U32 v, U32) { return PremulOverPixel(d, v); }
  static U32 PremulOpa(U32 d, U32 v, U32 o) {
    // Opacity scales all four channels, alpha included, and the scaled alpha then drives the
    // premultiplied combine.
    const U32 t = ScaleAll(v, o);
    return PremulColour(d, t, Alpha(t));
  }
  static U32 OverMmx(U32 d, U32 v, U32) { return PremulMmx(d, v, PremulAlphaOf(d, v)); }
  // OverMmx ignores its third argument, so the 0 has no effect.
  static U32 OverOpaMmx(U32 d, U32 v, U32 o) { return OverMmx(d, ScaleAll(v, o), 0); }
};

template <bool kWidenX, U32 (*F)(U32, U32, U32)>
void Bilinear(U32* dst, I32 count, const U32* src, I32 x, I32 y, I32 xs, I32 ys, I32 pitch) {
  for (I32 i = 0; i < count; ++i, x += xs, y += ys)
    dst[i] = F(dst[i], Sample<kWidenX>(src, pitch, x, y), 255);
}
template <bool kWidenX, U32 (*F)(U32, U32, U32)>
void BilinearOpa(U32* dst, I32 count, const U32* src, I32 x, I32 y, I32 xs, I32 ys, I32 pitch,
                 I32 o) {
  // Opacity is widened once per run like the weights, so 255 becomes 256 and CopyOpa then returns
  // the interpolated value whole.
  const U32 w = Widen(static_cast<U32>(o));
  for (I32 i = 0; i < count; ++i, x += xs, y += ys)
    dst[i] = F(dst[i], Sample<kWidenX>(src, pitch, x, y), w);
}

}  // namespace

#define VESK_AFFINE_ARGS \
  U32 *d, I32 n, const U32 *s, I32 x, I32 y, I32 xs, I32 ys, I32 p
#define VESK_AFFINE_NEAREST(Name, Row) \
  void Name(VESK_AFFINE_ARGS) { Nearest<Row>(d, n, s, x, y, xs, ys, p); }
#define VESK_AFFINE_NEAREST_OPA(Name, Row) \
  void Name(VESK_AFFINE_ARGS, I32 o) { NearestOpa<Row>(d, n, s, x, y, xs, ys, p, o); }
#define VESK_AFFINE_BILINEAR(Name, WidenX, Op) \
  void Name(VESK_AFFINE_ARGS) { Bilinear<WidenX, Bi::Op>(d, n, s, x, y, xs, ys, p); }
#define VESK_AFFINE_BILINEAR_OPA(Name, WidenX, Op) \
  void Name(VESK_AFFINE_ARGS, I32 o) { BilinearOpa<WidenX, Bi::Op>(d, n, s, x, y, xs, ys, p, o); }

// The copy of the sample itself, every byte.
static void CopySamples(U32* dst, const U32* src, I32 count) {
  // Passes the gathered samples through untouched, alpha included.
  for (I32 i = 0; i < count; ++i) dst[i] = src[i];
}

VESK_AFFINE_NEAREST(AffineRow1, BlendRowAlpha)
VESK_AFFINE_NEAREST(AffineRow2, BlendRowAlphaKeep)
VESK_AFFINE_NEAREST_OPA(AffineRow3, BlendRowAlphaOpa)
VESK_AFFINE_NEAREST_OPA(AffineRow4, BlendRowAlphaKeepOpa)
VESK_AFFINE_NEAREST(AffineRow5, BlendRowAlphaOnAlpha)
VESK_AFFINE_NEAREST(AffineRow6, BlendRowAlphaOnPremul)
VESK_AFFINE_NEAREST_OPA(AffineRow7, BlendRowAlphaOnAlphaOpa)
VESK_AFFINE_NEAREST_OPA(AffineRow8, BlendRowAlphaOnPremulOpa)
VESK_AFFINE_NEAREST(AffineRow9, BlendRowPremulAlpha)
VESK_AFFINE_BILINEAR(AffineRow10, true, Premul)
VESK_AFFINE_NEAREST(AffineRow11, BlendRowPremulAlphaKeep)
VESK_AFFINE_NEAREST_OPA(AffineRow12, BlendRowPremulAlphaOpa)
VESK_AFFINE_BILINEAR_OPA(AffineRow13, true, PremulOpa)
VESK_AFFINE_NEAREST_OPA(AffineRow14, BlendRowPremulAlphaKeepOpa)
VESK_AFFINE_NEAREST(AffineRow15, BlendRowPremulAlphaOnPremul)
VESK_AFFINE_NEAREST_OPA(AffineRow16, BlendRowPremulAlphaOnPremulOpa)
VESK_AFFINE_NEAREST(AffineRow17, CopySamples)
VESK_AFFINE_BILINEAR(AffineRow18, true, Copy)
VESK_AFFINE_NEAREST(AffineRow19, BlendRowCopyKeep)
VESK_AFFINE_NEAREST(AffineCopyRow1, BlendRowCopyOpaque)
VESK_AFFINE_NEAREST_OPA(AffineCopyRow2, BlendRowCopyOpa)
VESK_AFFINE_BILINEAR_OPA(AffineCopyRow3, true, CopyOpa)
VESK_AFFINE_NEAREST_OPA(AffineCopyRow4, BlendRowCopyKeepOpa)
VESK_AFFINE_NEAREST_OPA(AffineCopyRow5, BlendRowCopyOpaqueOpa)
VESK_AFFINE_NEAREST_OPA(AffineCopyRow6, BlendRowCopyOnPremulOpa)
VESK_AFFINE_NEAREST_OPA(AffineRowMmx2, BlendRowCopyOpaMmx)
VESK_AFFINE_BILINEAR(AffineRowMmx3, false, Copy)
VESK_AFFINE_BILINEAR_OPA(AffineRowMmx4, false, CopyOpa)
VESK_AFFINE_BILINEAR(AffineRowMmx5, false, OverMmx)
VESK_AFFINE_BILINEAR_OPA(AffineRowMmx6, false, OverOpaMmx)

AffineRowSlots PortableAffineKernels() {
  // Value-initialised, then all 25 slots are assigned below.
  AffineRowSlots k{};
  k.row1 = AffineRow1, k.row2 = AffineRow2, k.row5 = AffineRow5, k.row6 = AffineRow6;
  k.row9 = AffineRow9, k.row10 = AffineRow10, k.row11 = AffineRow11, k.row15 = AffineRow15;
  k.row17 = AffineRow17, k.row18 = AffineRow18, k.row19 = AffineRow19;
  k.copyRow1 = AffineCopyRow1;
  k.row3 = AffineRow3, k.row4 = AffineRow4, k.row7 = AffineRow7, k.row8 = AffineRow8;
  k.row12 = AffineRow12, k.row13 = AffineRow13, k.row14 = AffineRow14, k.row16 = AffineRow16;
  k.copyRow2 = AffineCopyRow2, k.copyRow3 = AffineCopyRow3, k.copyRow4 = AffineCopyRow4;
  k.copyRow5 = AffineCopyRow5, k.copyRow6 = AffineCopyRow6;
  return k;
}

AffineRowSlots MmxAffineKernels() {
  // Starting from the portable table keeps the twenty slots that are not replaced, row17 among
  // them, portable.
  AffineRowSlots k = PortableAffineKernels();
  k.copyRow2 = AffineRowMmx2;
  k.row18 = AffineRowMmx3;
  k.copyRow3 = AffineRowMmx4;
  k.row10 = AffineRowMmx5;
  k.row13 = AffineRowMmx6;
  return k;
}

void FillAffineSlots(PixelKernelSlots& slots) { slots.affine = PortableAffineKernels(); }

void SelectAffineSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  // Without Mmx, the table already held in slots.affine is left as it is.
  if (selection.Mmx()) slots.affine = MmxAffineKernels();
}
