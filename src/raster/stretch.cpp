/*
 * Draws a source rectangle of one RasterView into a destination rectangle of another, scaling it,
 * mirroring it on negative extents and clipping it. Equal sizes go straight to Blt. Otherwise each
 * axis is reduced by SetupStretchAxis to a first destination index, a count, a 16.16 start
 * position and a signed step, all packed into a StretchSpan. The mode is looked up in kModeKernels
 * to choose a nearest or bilinear row kernel from PixelKernels().stretch. The row drivers then
 * walk the destination rows, advancing the 16.16 source row per row. The kernel tables come from
 * FillStretchSlots and, when the selection reports Mmx, from SelectStretchSlots.
 */
#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/blend_pixel.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"
#include "raster/stretch_kernels.h"

namespace {

using U32 = std::uint32_t;
using I32 = std::int32_t;
using namespace blend_pixel;

// The Mmx class's premultiplied over: every channel min(255, s + d - d sA / 256).
inline U32 PremulOverMmx(U32 d, U32 s) { return PremulMmx(d, s, PremulAlphaOf(d, s)); }

// Per-pixel operations of the nearest kernels, by slot: (destination, sample, opacity).
struct Op {
  static U32 N1(U32 d, U32 s, U32) { return LerpColour(d, s, Alpha(s), 0); }
  static U32 N2(U32 d, U32 s, U32) { return LerpColour(d, s, Alpha(s), Alpha(d)); }
  static U32 N3(U32 d, U32 s, U32) { return AlphaOnAlpha(d, s, Alpha(s)); }
  static U32 N4(U32 d, U32 s, U32) { return PremulOnPremul(d, Premultiplied(s, Alpha(s))); }
  static U32 N5(U32 d, U32 s, U32) { return PremulColour(d, s, Alpha(s)); }
  static U32 N6(U32 d, U32 s, U32) { return PremulColour(d, s, Alpha(d)); }
  static U32 N7(U32 d, U32 s, U32) { return PremulOnPremul(d, s); }
  // Forces the alpha byte to opaque; N10 instead keeps the destination's alpha under the source
  // colour.
  static U32 N8(U32, U32 s, U32) { return s | 0xFF000000u; }
  static U32 N9(U32, U32 s, U32) { return s; }
  static U32 N10(U32 d, U32 s, U32) { return (s & 0x00FFFFFFu) | (d & 0xFF000000u); }
  static U32 O1(U32 d, U32 s, U32 o) { return LerpColour(d, s, Scale(Alpha(s), o), 0); }
  static U32 O2(U32 d, U32 s, U32 o) { return LerpColour(d, s, Scale(Alpha(s), o), Alpha(d)); }
  static U32 O3(U32 d, U32 s, U32 o) { return AlphaOnAlpha(d, s, Scale(Alpha(s), o)); }
  static U32 O4(U32 d, U32 s, U32 o) { return PremulOnPremul(d, Premultiplied(s, Scale(Alpha(s), o))); }
  static U32 O5(U32 d, U32 s, U32 o) { const U32 p = ScaleAll(s, o); return PremulColour(d, p, Alpha(p)); }
  static U32 O6(U32 d, U32 s, U32 o) { return PremulColour(d, ScaleAll(s, o), Alpha(d)); }
  static U32 O7(U32 d, U32 s, U32 o) { return PremulOnPremul(d, ScaleAll(s, o)); }
  static U32 O8(U32 d, U32 s, U32 o) { return LerpColour(d, s, o, 0); }
  static U32 O9(U32 d, U32 s, U32 o) { return LerpColour(d, s, o, Alpha(d)); }
  // Opacities above 128 are raised by one before Scale, so 255 is passed as 256.
  static U32 O10(U32 d, U32 s, U32 o) { return AlphaOnAlpha(d, s, Scale(Alpha(s), o > 128 ? o + 1 : o)); }
  // The colour as premultiplied by the opacity itself, its own alpha ignored.
  static U32 O11(U32 d, U32 s, U32 o) { return PremulOnPremul(d, (s & 0x00FFFFFFu) | o << 24); }
  // Mmx class versions that differ from the portable ones.
  static U32 OpaMmx1(U32 d, U32 s, U32 o) { return LerpEvery(d, s, o); }
  static U32 Mmx2(U32 d, U32 s, U32) { return LerpEvery(d, s, Alpha(s)); }
  static U32 Mmx3(U32 d, U32 s, U32) { return PremulOverMmx(d, s); }
};

template <U32 (*F)(U32, U32, U32)>
void NearestRow(U32* dst, I32 count, const U32* src, I32 x, I32 step) {
  // The source column is x >> 16 and x moves by step per pixel. For example, step 32768 from 0
  // reads columns 0, 0, 1, 1. The Op functions used here ignore the constant 255.
  for (I32 i = 0; i < count; ++i, x += step) dst[i] = F(dst[i], src[x >> 16], 255);
}
template <U32 (*F)(U32, U32, U32)>
void NearestRowOpa(U32* dst, I32 count, const U32* src, I32 x, I32 step, I32 o) {
  for (I32 i = 0; i < count; ++i, x += step) dst[i] = F(dst[i], src[x >> 16], static_cast<U32>(o));
}

// Mixes columns x and x + 1 of both rows by wx, bits 8..15 of p, and then mixes the two results
// vertically. Only the vertical weight is widened by wy >> 7, which takes 255 to 256 and 128 to
// 129. For example, red 0 and 255 above, 255 below, wx 64 and wy 128: the upper mix gives 63, then
// 63 + floor(192 * 129 / 256) = 159. x + 1 is read, so the caller must keep it inside the row.
inline U32 Sample(const U32* upper, const U32* lower, U32 wy, I32 p) {
  const I32 x = p >> 16;
  const U32 wx = static_cast<U32>(p >> 8) & 255;
  return LerpEvery(LerpEvery(upper[x], upper[x + 1], wx), LerpEvery(lower[x], lower[x + 1], wx),
                   wy + (wy >> 7));
}

// Bilinear combine operations: (destination, interpolated v, opacity).
struct Bi {
  static U32 Copy(U32, U32 v, U32) { return v; }
  // Adding o >> 7 maps an opacity of 255 to 256, so full opacity returns v unchanged.
  static U32 CopyOpa(U32 d, U32 v, U32 o) { return LerpEvery(d, v, o + (o >> 7)); }
  static U32 Premul(U32 d, U32 v, U32) { return PremulColour(d, v, Alpha(v)); }
  static U32 PremulOpa(U32 d, U32 v, U32 o) { const U32 p = ScaleAll(v, o); return PremulColour(d, p, Alpha(p)); }
  static U32 PremulMmx(U32 d, U32 v, U32) { return PremulOverMmx(d, v); }
  static U32 PremulOpaMmx(U32 d, U32 v, U32 o) { return PremulOverMmx(d, ScaleAll(v, o + (o >> 7))); }
};

template <U32 (*F)(U32, U32, U32)>
void BilinearRow(U32* dst, I32 count, const U32* upper, const U32* lower, I32 wy, I32 x, I32 step) {
  const U32 w = static_cast<U32>(wy);
  for (I32 i = 0; i < count; ++i, x += step) dst[i] = F(dst[i], Sample(upper, lower, w, x), 255);
}
template <U32 (*F)(U32, U32, U32)>
void BilinearRowOpa(U32* dst, I32 count, const U32* upper, const U32* lower, I32 wy, I32 x, I32 step,
                    I32 o) {
  const U32 w = static_cast<U32>(wy);
  for (I32 i = 0; i < count; ++i, x += step)
    dst[i] = F(dst[i], Sample(upper, lower, w, x), static_cast<U32>(o));
}

// Edge pixel of the bilinear drivers: portable formulas on every processor.
enum class Edge { COPY, COPY_OPA, PREMUL, PREMUL_OPA };
// Applies the operation of edge e to one edge pixel. COPY_OPA mixes by o as given, and PREMUL_OPA
// reuses Bi::PremulOpa.
inline U32 EdgePixel(Edge e, U32 d, U32 v, U32 o) {
  switch (e) {
    case Edge::COPY: return v;
    case Edge::COPY_OPA: return LerpEvery(d, v, o);
    case Edge::PREMUL: return PremulColour(d, v, Alpha(v));
    default: return Bi::PremulOpa(d, v, o);
  }
}

inline U32* RowAt(U32* base, I32 pitch, I32 y) {
  // The pitch is in bytes and y may be negative. Widening to intptr_t keeps y * pitch from
  // overflowing 32 bits.
  return reinterpret_cast<U32*>(reinterpret_cast<std::uint8_t*>(base) + static_cast<std::intptr_t>(y) * pitch);
}
inline const U32* RowAt(const U32* base, I32 pitch, I32 y) {
  return reinterpret_cast<const U32*>(reinterpret_cast<const std::uint8_t*>(base) +
                                      static_cast<std::intptr_t>(y) * pitch);
}

// xPos and yPos are 16.16 source positions of the first destination pixel. width and height count
// destination pixels. The steps are signed 16.16 values, dst points to the first destination
// pixel, and both pitches are in bytes.
struct StretchSpan {
  I32 xPos, yPos, width, height, xStep, yStep;
  U32* dst;
  I32 dstPitch;
  const U32* src;
  I32 srcPitch;
};

void StretchRowsNearest(StretchNearestFn k, const StretchSpan& s) {
  I32 y = s.yPos;
  U32* d = s.dst;
  // Each destination row reads source row y >> 16 and moves one destination pitch down.
  for (I32 j = 0; j < s.height; ++j, y += s.yStep, d = RowAt(d, s.dstPitch, 1))
    k(d, s.width, RowAt(s.src, s.srcPitch, y >> 16), s.xPos, s.xStep);
}
void StretchRowsNearestOpa(StretchNearestOpaFn k, I32 o, const StretchSpan& s) {
  I32 y = s.yPos;
  U32* d = s.dst;
  for (I32 j = 0; j < s.height; ++j, y += s.yStep, d = RowAt(d, s.dstPitch, 1))
    k(d, s.width, RowAt(s.src, s.srcPitch, y >> 16), s.xPos, s.xStep, o);
}

// Centres the samples of one axis: c = ((S << 16) - (D - 1) |s| - 65536) / 2; a forward axis
// adds c, a mirrored one s - c.
inline I32 Centre(I32 pos, I32 srcExtent, I32 dstExtent, I32 step) {
  // Example, 2 source columns onto 4: the step is 32768 and c = (131072 - 3 * 32768 - 65536) / 2 =
  // -16384. A forward axis starting at 0 gives positions -16384, 16384, 49152 and 81920, so each
  // sample sits at the centre of its destination pixel.
  const std::int64_t mag = step < 0 ? -static_cast<std::int64_t>(step) : step;
  const std::int64_t c =
      ((static_cast<std::int64_t>(srcExtent) << 16) - (dstExtent - 1) * mag - 65536) / 2;
  return static_cast<I32>(step < 0 ? pos + step - c : pos + c);
}

// The four bilinear drivers: kernel for the inner run, edge columns written by the driver.
void StretchRowsBilinearAny(StretchBilinearFn k, StretchBilinearOpaFn kOpa, Edge edge, I32 o,
                            I32 srcW, I32 srcH, I32 dstW, I32 dstH, BgRect clamp, StretchSpan s) {
  I32 x0 = Centre(s.xPos, srcW, dstW, s.xStep);
  I32 y = Centre(s.yPos, srcH, dstH, s.yStep);
  // A position p is inner when columns p >> 16 and (p >> 16) + 1 both lie in clamp, which holds
  // exactly for xl <= p < xr. For example, clamp columns 0..2 give xl 0 and xr 65536.
  const std::int64_t xl = std::int64_t{clamp.left} * 65536, xr = (std::int64_t{clamp.right} - 1) * 65536;
  U32* d = s.dst;
  for (I32 j = 0; j < s.height; ++j, y += s.yStep, d = RowAt(d, s.dstPitch, 1)) {
    // wy is bits 8..15 of the row position. Both rows are clamped into clamp, so a row position of
    // -1 reads the top row twice.
    const I32 wy = (y >> 8) & 255;
    const I32 yi = y >> 16;
    const I32 up = std::clamp(yi, clamp.top, clamp.bottom - 1);
    const I32 lo = std::clamp(yi + 1, clamp.top, clamp.bottom - 1);
    const U32* upper = RowAt(s.src, s.srcPitch, up);
    const U32* lower = RowAt(s.src, s.srcPitch, lo);
    // The edge colours are the clamp's outermost columns, mixed only vertically by the unwidened
    // wy.
    const U32 eLeft = LerpEvery(upper[clamp.left], lower[clamp.left], static_cast<U32>(wy));
    const U32 eRight = LerpEvery(upper[clamp.right - 1], lower[clamp.right - 1], static_cast<U32>(wy));
    // Positions are monotonic: the pixels outside [XL, XR) form a run at either end, each
    // taking the edge colour of its side.
    auto edgeAt = [&](std::int64_t pos, U32 dp) {
      return EdgePixel(edge, dp, pos < xl ? eLeft : eRight, static_cast<U32>(o));
    };
    // The right end is done first, walking backwards, then the left end. Both loops stop when
    // first meets last, so a row lying wholly outside is written once. With a negative step the
    // left end holds large positions and gets eRight.
    I32 first = 0, last = s.width;  // pixels [first, last) still to do
    std::int64_t p = x0 + static_cast<std::int64_t>(s.width - 1) * s.xStep;
    for (; last > first && (p < xl || p >= xr); p -= s.xStep) {
      --last;
      d[last] = edgeAt(p, d[last]);
    }
    std::int64_t q = x0;
    for (; first < last && (q < xl || q >= xr); q += s.xStep) {
      d[first] = edgeAt(q, d[first]);
      ++first;
    }
    // q is now the position of pixel first, so the kernel starts its inner run there. In the
    // 2-to-4 example, pixels 1 and 2 use column 0 with wx 64 and 192.
    if (last > first) {
      if (k)
        k(d + first, last - first, upper, lower, wy, static_cast<I32>(q), s.xStep);
      else
        kOpa(d + first, last - first, upper, lower, wy, static_cast<I32>(q), s.xStep, o);
    }
  }
}

// One axis of the scaled path: destination edges lo..hi and clip edges (positive extents), the
// source edges and extents. The first destination index, the span's length, the 16.16 position
// of its first sample and the step (negative when mirrored); false when the span is empty.
struct StretchAxis {
  std::int64_t first, count, pos;
  I32 step;
};
bool SetupStretchAxis(I32 lo, I32 hi, I32 clipLo, I32 clipHi, I32 srcLo, I32 srcHi,
                      I32 srcExtent, I32 dstExtent, bool mirrored, StretchAxis& a) {
  // The step is srcExtent / dstExtent in 16.16, truncated; 4 onto 8 gives 32768.
  const I32 step = static_cast<I32>((static_cast<std::int64_t>(srcExtent) << 16) / dstExtent);
  a.first = std::max<std::int64_t>(lo, clipLo);
  const std::int64_t skip = a.first - lo;
  // skip counts destination pixels clipped off the low end, and the start moves past them. A
  // mirrored axis starts at the last subpixel of the last source pixel and walks down. For
  // example, 4 onto 8 clipped by 3: (4 << 16) - 1 - 3 * 32768 = 163839, which is column 2.
  a.pos = mirrored ? (std::int64_t{srcHi} << 16) - 1 - skip * step
                   : (std::int64_t{srcLo} << 16) + skip * step;
  a.step = mirrored ? -step : step;
  // The span ends at the smaller of the destination and clip high edges; a count of zero or less
  // rejects the axis.
  a.count = std::min<std::int64_t>(hi, clipHi) - a.first;
  return a.count > 0;
}

// Slot indices of each mode with a stretch kernel; modes without Keep kernels repeat the plain
// index, modes without bilinear kernels (-1) sample nearest.
struct ModeKernels {
  std::int32_t mode;
  int nearest, nearestKeep, opa, opaKeep, bilinear;
  Edge edge, edgeOpa;
};
// Only these eight modes have stretch kernels. Bilinear kernels exist for mode 0 (slot 1, Copy)
// and mode 11 (slot 0, Premul).
constexpr ModeKernels kModeKernels[] = {
    {0, 8, 9, 7, 8, 1, Edge::COPY, Edge::COPY_OPA},
    {1, 7, 7, 9, 9, -1, Edge::COPY, Edge::COPY},
    {2, 0, 1, 0, 1, -1, Edge::COPY, Edge::COPY},
    {3, 2, 2, 2, 2, -1, Edge::COPY, Edge::COPY},
    {11, 4, 5, 4, 5, 0, Edge::PREMUL, Edge::PREMUL_OPA},
    {12, 6, 6, 6, 6, -1, Edge::COPY, Edge::COPY},
    {14, 3, 3, 3, 3, -1, Edge::COPY, Edge::COPY},
    {15, 7, 7, 10, 10, -1, Edge::COPY, Edge::COPY},
};

}  // namespace

StretchRowSlots PortableStretchKernels() {
  // Slot k - 1 of nearest holds NearestRow of N<k>, and slot k - 1 of nearestOpa holds
  // NearestRowOpa of O<k>.
  return {{NearestRow<Op::N1>, NearestRow<Op::N2>, NearestRow<Op::N3>, NearestRow<Op::N4>,
           NearestRow<Op::N5>, NearestRow<Op::N6>, NearestRow<Op::N7>, NearestRow<Op::N8>,
           NearestRow<Op::N9>, NearestRow<Op::N10>},
          {NearestRowOpa<Op::O1>, NearestRowOpa<Op::O2>, NearestRowOpa<Op::O3>, NearestRowOpa<Op::O4>,
           NearestRowOpa<Op::O5>, NearestRowOpa<Op::O6>, NearestRowOpa<Op::O7>, NearestRowOpa<Op::O8>,
           NearestRowOpa<Op::O9>, NearestRowOpa<Op::O10>, NearestRowOpa<Op::O11>},
          {BilinearRow<Bi::Premul>, BilinearRow<Bi::Copy>},
          {BilinearRowOpa<Bi::PremulOpa>, BilinearRowOpa<Bi::CopyOpa>}};
}

StretchRowSlots MmxStretchKernels() {
  // Starts from the portable table and replaces nearest[0], nearest[4], nearestOpa[7], bilinear[0]
  // and bilinearOpa[0].
  StretchRowSlots k = PortableStretchKernels();
  k.nearest[8] = NearestRow<Op::N9>;          // StretchRowNearestMmx1: as portable
  k.nearestOpa[7] = NearestRowOpa<Op::OpaMmx1>;
  k.nearest[0] = NearestRow<Op::Mmx2>;
  k.nearest[4] = NearestRow<Op::Mmx3>;
  k.bilinear[1] = BilinearRow<Bi::Copy>;      // StretchRowBilinearMmx1: as portable
  k.bilinearOpa[1] = BilinearRowOpa<Bi::CopyOpa>;
  k.bilinear[0] = BilinearRow<Bi::PremulMmx>;
  k.bilinearOpa[0] = BilinearRowOpa<Bi::PremulOpaMmx>;
  return k;
}

void FillStretchSlots(PixelKernelSlots& slots) { slots.stretch = PortableStretchKernels(); }

void SelectStretchSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  // Without Mmx the stretch slots are left as they were, so the portable table must already be in
  // place from FillStretchSlots.
  if (selection.Mmx()) slots.stretch = MmxStretchKernels();
}

// Returns false for zero or oversized extents, a source rectangle outside the source view, an axis
// clipped to nothing, or a false result from Blt. It returns true when drawing happened, when the
// mode has no kernel, and for the type 2 or 3 shortcut.
bool RasterView::StretchBlt(BgRect clip, BgRect dst, const RasterView& source, BgRect src,
                            std::int32_t mode, std::int32_t opacity, bool keepAlpha,
                            std::uint32_t stretchType) {
  const std::int64_t dw = std::int64_t{dst.right} - dst.left, dh = std::int64_t{dst.bottom} - dst.top;
  const std::int64_t sw = std::int64_t{src.right} - src.left, sh = std::int64_t{src.bottom} - src.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
  // The kernels index their tables by the opacity and multiply bytes by it: keep it a byte.
  opacity = std::clamp(opacity, 0, 255);
  // This compares signed extents, so a destination and source reversed alike also go to Blt. The
  // clip is applied by moving the source start for left and top and trimming the source end for
  // right and bottom.
  if (dw == sw && dh == sh) {
    std::int64_t x = dst.left, y = dst.top;
    std::int64_t l = src.left, t = src.top, r = src.right, b = src.bottom;
    if (clip.left > dst.left) { l += std::int64_t{clip.left} - dst.left; x = clip.left; }
    if (clip.top > dst.top) { t += std::int64_t{clip.top} - dst.top; y = clip.top; }
    if (dst.right > clip.right) r -= std::int64_t{dst.right} - clip.right;
    if (dst.bottom > clip.bottom) b -= std::int64_t{dst.bottom} - clip.bottom;
    // The trims are done in 64 bits; results that do not fit an I32 are refused rather than
    // narrowed.
    auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(l) || !fits(t) || !fits(r) || !fits(b)) return false;
    return Blt(static_cast<I32>(x), static_cast<I32>(y), source,
               BgRect{static_cast<I32>(l), static_cast<I32>(t), static_cast<I32>(r), static_cast<I32>(b)},
               mode, opacity, keepAlpha);
  }
  // The clip is first intersected with this view's bounds.
  clip.left = std::max(clip.left, 0);
  clip.top = std::max(clip.top, 0);
  clip.right = std::min(clip.right, width);
  clip.bottom = std::min(clip.bottom, height);
  // The low four bits choose sampling: 0 is nearest, and any other value asks for bilinear where
  // the mode has it.
  const U32 sampling = stretchType & 15;
  // Sampling types 2 and 3 with an opaque copy lying wholly inside the clip report success without
  // drawing anything.
  if ((sampling == 2 || sampling == 3) && mode == 0 && opacity == 255 && !keepAlpha && dw > 0 &&
      dh > 0 && sw > 0 && sh > 0 && dst.left >= clip.left && dst.top >= clip.top &&
      dst.right <= clip.right && dst.bottom <= clip.bottom)
    return true;
  // The extents must fit 16.16 positions; the source rectangle must lie in the source view.
  constexpr std::int64_t kMaxExtent = 32767;
  // With every extent at most 32767 in magnitude, extent << 16 fits an I32.
  if (dw < -kMaxExtent || dw > kMaxExtent || dh < -kMaxExtent || dh > kMaxExtent ||
      sw < -kMaxExtent || sw > kMaxExtent || sh < -kMaxExtent || sh > kMaxExtent)
    return false;
  bool mirrorX = false, mirrorY = false;
  I32 w = static_cast<I32>(dw), h = static_cast<I32>(dh), s_w = static_cast<I32>(sw), s_h = static_cast<I32>(sh);
  // Each negative extent is swapped positive and toggles its axis's mirror flag, so a destination
  // and source reversed together cancel out.
  if (w < 0) { std::swap(dst.left, dst.right); w = -w; mirrorX = true; }
  if (h < 0) { std::swap(dst.top, dst.bottom); h = -h; mirrorY = true; }
  if (s_w < 0) { std::swap(src.left, src.right); s_w = -s_w; mirrorX = !mirrorX; }
  if (s_h < 0) { std::swap(src.top, src.bottom); s_h = -s_h; mirrorY = !mirrorY; }
  if (src.left < 0 || src.top < 0 || src.right > source.width || src.bottom > source.height ||
      !source.pixels)
    return false;
  // Type bit 0x10 lets bilinear samples reach the whole source view instead of stopping at the
  // source rectangle's border.
  const BgRect clamp = (stretchType & 0x10) ? BgRect{0, 0, source.width, source.height} : src;
  StretchAxis ax, ay;
  if (!SetupStretchAxis(dst.left, dst.right, clip.left, clip.right, src.left, src.right, s_w, w,
                        mirrorX, ax) ||
      !SetupStretchAxis(dst.top, dst.bottom, clip.top, clip.bottom, src.top, src.bottom, s_h, h,
                        mirrorY, ay))
    return false;
  // dst is the destination pixel at the first clipped row and column.
  StretchSpan span{static_cast<I32>(ax.pos), static_cast<I32>(ay.pos), static_cast<I32>(ax.count),
            static_cast<I32>(ay.count), ax.step, ay.step, Row(static_cast<I32>(ay.first)) + ax.first,
            pitch, source.pixels, source.pitch};
  const ModeKernels* m = nullptr;
  // The last entry with a matching mode wins. A mode without an entry returns true and draws
  // nothing.
  for (const ModeKernels& entry : kModeKernels)
    if (entry.mode == mode) m = &entry;
  if (!m) return true;
  const StretchRowSlots& k = PixelKernels().stretch;
  const bool opaque = opacity == 255;
  // Bilinear is used only when the mode has a bilinear slot, sampling is non-zero and keepAlpha is
  // off. keepAlpha selects the Keep slots of the nearest path.
  if (m->bilinear >= 0 && sampling != 0 && !keepAlpha) {
    if (opaque)
      StretchRowsBilinearAny(k.bilinear[m->bilinear], nullptr, m->edge, opacity, s_w, s_h, w, h,
                             clamp, span);
    else
      StretchRowsBilinearAny(nullptr, k.bilinearOpa[m->bilinear], m->edgeOpa, opacity, s_w, s_h,
                             w, h, clamp, span);
  } else if (opaque) {
    StretchRowsNearest(k.nearest[keepAlpha ? m->nearestKeep : m->nearest], span);
  } else {
    StretchRowsNearestOpa(k.nearestOpa[keepAlpha ? m->opaKeep : m->opa], opacity, span);
  }
  return true;
}
