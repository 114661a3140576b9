/*
 * Row kernels for numbered blend modes on 32-bit pixels with alpha in the top byte, plus
 * single-pixel composites and whole-row premultiply, unpremultiply and constant-colour passes.
 * Each kernel walks its rows with Rows, or OverlapRows for the two channel copies, and applies a
 * per-pixel lambda built from blend_pixel helpers. Keep variants pass the destination alpha as the
 * alpha argument, and Opa variants take an opacity cut to its low byte. FillBasicBlendSlots writes
 * the portable kernels into PixelKernelSlots by mode. SelectBasicBlendSlots then swaps some
 * entries for Mmx-class or SSE2/AVX2 versions, as a KernelSelection directs.
 */
#include "raster/basic_blend.h"

#include <cstdint>

#include "raster/blend_pixel.h"
#include "raster/blend_tables.h"

using u32 = std::uint32_t;
using i32 = std::int32_t;
using namespace blend_pixel;

namespace {

// Only the low byte counts: 256 becomes 0 and -1 becomes 255, so the 256 used by the opaque forms
// below reaches the templates directly, never through here.
inline u32 Opacity(i32 o) { return static_cast<u32>(o) & 0xFF; }

template <class F>
inline void Rows(u32* dst, const u32* src, i32 count, F f) {
  // Forward walk; a count of 0 or less writes nothing.
  for (i32 i = 0; i < count; ++i) dst[i] = f(dst[i], src[i]);
}

// Rows that may overlap: walk backwards when the destination lies above the source.
template <class F>
inline void OverlapRows(u32* dst, const u32* src, i32 count, F f) {
  if (count <= 0) return;
  // With dst above src in one buffer, a forward walk would overwrite source pixels before reading
  // them: for dst = src + 1, dst[0] replaces src[1] before pixel 1 reads it. Walking down reads
  // each src[i] first, as memmove does.
  if (reinterpret_cast<std::uintptr_t>(dst) > reinterpret_cast<std::uintptr_t>(src)) {
    for (i32 i = count - 1; i >= 0; --i) dst[i] = f(dst[i], src[i]);
  } else {
    for (i32 i = 0; i < count; ++i) dst[i] = f(dst[i], src[i]);
  }
}

}  // namespace

// ---- mode 0, 1, 15 ----

void BlendRowCopyKeep(u32* dst, const u32* src, i32 count) {
  // Source colour with destination alpha; CopyAlphaPlaneRow below is the mirror, destination
  // colour with source alpha.
  OverlapRows(dst, src, count, [](u32 d, u32 s) { return (s & 0x00FFFFFF) | (d & 0xFF000000); });
}
void CopyAlphaPlaneRow(u32* dst, const u32* src, i32 count) {
  OverlapRows(dst, src, count, [](u32 d, u32 s) { return (d & 0x00FFFFFF) | (s & 0xFF000000); });
}
void BlendRowCopyOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) { return LerpColour(d, s, o, 0); });
}
void BlendRowCopyKeepOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) { return LerpColour(d, s, o, Alpha(d)); });
}
void BlendRowCopyOpaque(u32* dst, const u32* src, i32 count) {
  // The destination is never read: each output is the source with alpha forced to 255.
  Rows(dst, src, count, [](u32, u32 s) { return s | 0xFF000000; });
}
void BlendRowCopyOpaqueOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // Both tables are read as rows of 256 bytes per opacity, then indexed by destination alpha, so
  // the weight and the alpha argument depend on opacity and destination alpha, not on source
  // alpha.
  const std::uint8_t* aw = AlphaWeightTable() + o * 256;
  const std::uint8_t* ca = CombinedAlphaTable() + o * 256;
  Rows(dst, src, count,
       [aw, ca](u32 d, u32 s) { return LerpColour(d, s, aw[Alpha(d)], ca[Alpha(d)]); });
}
void BlendRowCopyOnPremulOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) {
    // The source's own alpha is dropped; opacity becomes its alpha before compositing onto the
    // premultiplied destination.
    const u32 source = (s & 0x00FFFFFF) | o << 24;
    return PremulOnPremul(d, source);
  });
}

// ---- mode 2, 3, 14 ----

void BlendRowAlpha(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return LerpColour(d, s, Alpha(s), 0); });
}
void BlendRowAlphaKeep(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return LerpColour(d, s, Alpha(s), Alpha(d)); });
}
void BlendRowAlphaOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // Opacity only lowers the lerp weight, via Scale(Alpha(s), o); the alpha argument stays as in
  // the opaque form.
  Rows(dst, src, count, [o](u32 d, u32 s) { return LerpColour(d, s, Scale(Alpha(s), o), 0); });
}
void BlendRowAlphaKeepOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count,
       [o](u32 d, u32 s) { return LerpColour(d, s, Scale(Alpha(s), o), Alpha(d)); });
}
void BlendRowAlphaOnAlpha(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return AlphaOnAlpha(d, s, Alpha(s)); });
}
void BlendRowAlphaOnAlphaOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) { return AlphaOnAlpha(d, s, Scale(Alpha(s), o)); });
}
void BlendRowAlphaOnPremul(u32* dst, const u32* src, i32 count) {
  // The straight-alpha source is first premultiplied by its own alpha, so PremulOnPremul receives
  // two premultiplied pixels.
  Rows(dst, src, count, [](u32 d, u32 s) { return PremulOnPremul(d, Premultiplied(s, Alpha(s))); });
}
void BlendRowAlphaOnPremulOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // OpacityOverPixel masks the opacity again, so casting o back to i32 changes nothing.
  Rows(dst, src, count, [o](u32 d, u32 s) { return OpacityOverPixel(s, static_cast<i32>(o), d); });
}

// ---- modes 4 to 10 ----

namespace {
inline u32 AddB(u32 d, u32 s) { return Min255(d + s); }
// Takes the complement of s away from d, floored at 0: d 100, s 200 gives 100 + 200 - 255 = 45,
// and s 255 leaves d as it is.
inline u32 SubB(u32 d, u32 s) { return d + s > 255 ? d + s - 255 : 0; }
inline u32 MinB(u32 d, u32 s) { return d < s ? d : s; }
inline u32 MaxB(u32 d, u32 s) { return d > s ? d : s; }
// Shifts by 8 instead of dividing by 255: d = s = 0 gives 255 - (65025 >> 8) = 1, and d = 255
// gives 255 for any s.
inline u32 ScreenB(u32 d, u32 s) { return 255 - (((255 - d) * (255 - s)) >> 8); }
// The table is indexed by the complement of s, and Min255 caps the product after the shift back
// down.
inline u32 DodgeB(u32 d, u32 s) { return Min255((d * ReciprocalTable()[255 - s]) >> 8); }
}  // namespace

void BlendRowAdd(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Every(d, s, AddB); });
}
void BlendRowAddKeep(u32* dst, const u32* src, i32 count) {
  // Keep forms run the byte function through Colour with the destination alpha; plain forms use
  // Every, which takes no alpha argument.
  Rows(dst, src, count, [](u32 d, u32 s) { return Colour(d, s, Alpha(d), AddB); });
}
void BlendRowAddOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Colour(d, s, Alpha(d), [o](u32 a, u32 b) { return Min255(a + Scale(b, o)); });
  });
}
void BlendRowAddKeepOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  // The Opa form already passes the destination alpha, so the Keep form reuses it; subtract does
  // the same below.
  BlendRowAddOpa(dst, src, count, opacity);
}
void BlendRowSub(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Every(d, s, SubB); });
}
void BlendRowSubKeep(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Colour(d, s, Alpha(d), SubB); });
}
void BlendRowSubOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Colour(d, s, Alpha(d), [o](u32 a, u32 b) {
      // Opacity scales the amount removed, the complement of b, before the floor at 0.
      const u32 t = Scale(255 - b, o);
      return a > t ? a - t : 0;
    });
  });
}
void BlendRowSubKeepOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  BlendRowSubOpa(dst, src, count, opacity);
}

namespace {
template <bool kKeep>
void MulRows(u32* dst, const u32* src, i32 count, u32 o) {
  Rows(dst, src, count, [o](u32 d, u32 s) {
    // Non-Keep multiply, dodge and min/max pass 0 as the alpha argument, while ScreenRows passes
    // 255.
    return Colour(d, s, kKeep ? Alpha(d) : 0,
                  [o](u32 a, u32 b) { return Scale(a, 255 - Scale(255 - b, o)); });
  });
}
template <bool kKeep>
void DodgeRows(u32* dst, const u32* src, i32 count, u32 o) {
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Colour(d, s, kKeep ? Alpha(d) : 0, [o](u32 a, u32 b) { return DodgeB(a, Scale(b, o)); });
  });
}
template <bool kKeep, bool kMax>
void MinMaxOpaRows(u32* dst, const u32* src, i32 count, u32 o) {
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Colour(d, s, kKeep ? Alpha(d) : 0, [o](u32 a, u32 b) {
      // Opacity lerps each byte from a toward the min or max, rather than scaling the source byte.
      return Lerp(a, kMax ? MaxB(a, b) : MinB(a, b), o);
    });
  });
}
template <bool kKeep>
void ScreenRows(u32* dst, const u32* src, i32 count, u32 o) {
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Colour(d, s, kKeep ? Alpha(d) : 255,
                  [o](u32 a, u32 b) { return ScreenB(a, Scale(b, o)); });
  });
}
}  // namespace

// scale(x, 256) = x: the opaque forms are the opacity forms at 256 (255 - scale(255 - s, 256)
// = s for multiply).
void BlendRowMul(u32* dst, const u32* src, i32 count) { MulRows<false>(dst, src, count, 256); }
void BlendRowMulKeep(u32* dst, const u32* src, i32 count) { MulRows<true>(dst, src, count, 256); }
// The Opa entry points mask opacity to 0..255, so opacity 255 here is not the 256 that BlendRowMul
// passes.
void BlendRowMulOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MulRows<false>(dst, src, count, Opacity(o));
}
void BlendRowMulKeepOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MulRows<true>(dst, src, count, Opacity(o));
}
void BlendRowDodge(u32* dst, const u32* src, i32 count) { DodgeRows<false>(dst, src, count, 256); }
void BlendRowDodgeKeep(u32* dst, const u32* src, i32 count) {
  DodgeRows<true>(dst, src, count, 256);
}
void BlendRowDodgeOpa(u32* dst, const u32* src, i32 count, i32 o) {
  DodgeRows<false>(dst, src, count, Opacity(o));
}
void BlendRowDodgeKeepOpa(u32* dst, const u32* src, i32 count, i32 o) {
  DodgeRows<true>(dst, src, count, Opacity(o));
}
void BlendRowDarken(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Every(d, s, MinB); });
}
void BlendRowDarkenKeep(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Colour(d, s, Alpha(d), MinB); });
}
void BlendRowDarkenOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MinMaxOpaRows<false, false>(dst, src, count, Opacity(o));
}
void BlendRowDarkenKeepOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MinMaxOpaRows<true, false>(dst, src, count, Opacity(o));
}
void BlendRowLighten(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Every(d, s, MaxB); });
}
void BlendRowLightenKeep(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Colour(d, s, Alpha(d), MaxB); });
}
void BlendRowLightenOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MinMaxOpaRows<false, true>(dst, src, count, Opacity(o));
}
void BlendRowLightenKeepOpa(u32* dst, const u32* src, i32 count, i32 o) {
  MinMaxOpaRows<true, true>(dst, src, count, Opacity(o));
}
void BlendRowScreen(u32* dst, const u32* src, i32 count) {
  ScreenRows<false>(dst, src, count, 256);
}
void BlendRowScreenKeep(u32* dst, const u32* src, i32 count) {
  ScreenRows<true>(dst, src, count, 256);
}
void BlendRowScreenOpa(u32* dst, const u32* src, i32 count, i32 o) {
  ScreenRows<false>(dst, src, count, Opacity(o));
}
void BlendRowScreenKeepOpa(u32* dst, const u32* src, i32 count, i32 o) {
  ScreenRows<true>(dst, src, count, Opacity(o));
}

// ---- modes 11, 12 ----

void BlendRowPremulAlpha(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, PremulOverPixel);
}
void BlendRowPremulAlphaKeep(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, PremulOverPixelKeep);
}
void BlendRowPremulAlphaOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  // PremulOverPixelOpa takes source, opacity, then destination, the reverse of the lambda's (d, s)
  // order.
  Rows(dst, src, count, [opacity](u32 d, u32 s) { return PremulOverPixelOpa(s, opacity, d); });
}
void BlendRowPremulAlphaKeepOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // The whole source pixel is scaled by ScaleAll before the blend, and the destination alpha stays
  // the alpha argument.
  Rows(dst, src, count, [o](u32 d, u32 s) { return PremulColour(d, ScaleAll(s, o), Alpha(d)); });
}
void BlendRowPremulAlphaOnPremul(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return AlphaCompositePixel(s, d); });
}
void BlendRowPremulAlphaOnPremulOpa(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) { return PremulOnPremul(d, ScaleAll(s, o)); });
}

// ---- pixel operations ----

u32 PremulOverPixel(u32 dst, u32 src) { return PremulColour(dst, src, Alpha(src)); }
// Same blend as PremulOverPixel, but weighted by the destination's alpha instead of the source's.
u32 PremulOverPixelKeep(u32 dst, u32 src) { return PremulColour(dst, src, Alpha(dst)); }
u32 PremulOverPixelOpa(u32 src, i32 opacity, u32 dst) {
  // The source is scaled by opacity first, so its scaled alpha, not its stored one, drives the
  // blend.
  const u32 s = ScaleAll(src, Opacity(opacity));
  return PremulColour(dst, s, Alpha(s));
}
u32 AlphaCompositePixel(u32 src, u32 dst) { return PremulOnPremul(dst, src); }
u32 AlphaCompositePixelOpa(u32 complement, u32 dst, u32 alpha, u32 colour) {
  // Only the low byte of complement and alpha is used, so wider values wrap.
  complement &= 0xFF;
  alpha &= 0xFF;
  const u32 da = Alpha(dst);
  // Result alpha is the union da + alpha - Scale(alpha, da), capped by Min255; each colour byte
  // adds the destination byte, scaled by complement, to the given colour byte and caps at 255.
  return Colour(dst, colour, Min255(da + alpha - Scale(alpha, da)),
                [complement](u32 d, u32 c) { return Min255(c + Scale(d, complement)); });
}
u32 OpacityOverPixel(u32 src, i32 opacity, u32 dst) {
  // Opacity scales only the alpha used to premultiply the straight source; its stored alpha plays
  // no further part.
  const u32 a = Scale(Alpha(src), Opacity(opacity));
  return PremulOnPremul(dst, Premultiplied(src, a));
}

// ---- in-place rows ----

void ConstColorBlendRow(u32* pixels, u32 colour, i32 count) {
  for (i32 i = 0; i < count; ++i) {
    const u32 p = pixels[i];
    // The pixel is lerped over the constant colour by its own alpha, with colour in the
    // destination position and 255 as the alpha argument.
    pixels[i] = LerpColour(colour, p, Alpha(p), 255);
  }
}
void UnpremultiplyRow(u32* pixels, i32 count) {
  const std::uint8_t* div = DivisionTable();
  for (i32 i = 0; i < count; ++i) {
    const u32 p = pixels[i];
    // DivisionTable is read as one 256-entry row per alpha; each colour byte indexes the row for
    // its pixel's alpha, and alpha is copied through.
    const std::uint8_t* row = div + Alpha(p) * 256;
    pixels[i] = Pack(row[Ch(p, 0)], row[Ch(p, 1)], row[Ch(p, 2)], Alpha(p));
  }
}
void PremultiplyRow(u32* pixels, i32 count) {
  for (i32 i = 0; i < count; ++i) pixels[i] = Premultiplied(pixels[i], Alpha(pixels[i]));
}

// ---- the Mmx class ----

PairSpan PairRegion(const u32* dst, i32 count, i32 step) {
  // A row no longer than step has no pair region, and {0, 0} sends every pixel down the single
  // path.
  if (count <= step) return {0, 0};
  // Pixels are 4 bytes, so an address 4 past an 8-byte boundary skips one pixel, which puts every
  // pair on an 8-byte boundary.
  const i32 begin = (reinterpret_cast<std::uintptr_t>(dst) & 7) == 4 ? 1 : 0;
  const i32 rest = count - begin;
  // At least step - 1 trailing pixels stay single. With count 10, step 4 and an aligned dst, pairs
  // = (10 - 4 + 1) / 2 = 3, giving region [0, 6); when dst is 4 past an 8-byte boundary, the
  // region is [1, 7).
  const i32 pairs = rest > step ? (rest - step + 1) / 2 : 0;
  return {begin, begin + 2 * pairs};
}

namespace mmx_pixel {
u32 LerpAll(u32 d, u32 s, u32 w) { return LerpEvery(d, s, w); }
u32 AlphaSingle(u32 d, u32 s) { return Alpha(s) == 255 ? s : LerpAll(d, s, Alpha(s)); }
u32 AlphaOpaSingle(u32 d, u32 s, i32 opacity) {
  // The weight is the top 32 bits of the whole pixel times opacity, so colour bits can carry into
  // it: s 0x80FFFFFF with opacity 255 gives 128, while 128 * 255 >> 8 is 127.
  return LerpAll(d, s, static_cast<u32>((std::uint64_t{s} * Opacity(opacity)) >> 32));
}
u32 AlphaOpaPaired(u32 d, u32 s, i32 opacity) {
  // Inside the pair region the weight is Scale(Alpha(s), o), so paired and single pixels can
  // differ by that carried step.
  return LerpAll(d, s, Scale(Alpha(s), Opacity(opacity)));
}
}  // namespace mmx_pixel

void BlendRowCopyOpaMmx(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // One weight, the opacity itself, is applied through LerpAll to the whole pixel.
  Rows(dst, src, count, [o](u32 d, u32 s) { return mmx_pixel::LerpAll(d, s, o); });
}

void BlendRowAlphaMmx(u32* dst, const u32* src, i32 count) {
  const PairSpan p = PairRegion(dst, count, 4);
  for (i32 i = 0; i < count; ++i) {
    if (i >= p.pairBegin && i < p.pairEnd) {
      // A pair is copied only when both source alphas are 255; otherwise an opaque member is
      // lerped with weight 255 too, where AlphaSingle would copy it.
      const bool copy = Alpha(src[i]) == 255 && Alpha(src[i + 1]) == 255;
      for (i32 k = i; k < i + 2; ++k)
        dst[k] = copy ? src[k] : mmx_pixel::LerpAll(dst[k], src[k], Alpha(src[k]));
      // The region length is even, so i + 1 stays inside it and this skips the partner already
      // written.
      ++i;
    } else {
      dst[i] = mmx_pixel::AlphaSingle(dst[i], src[i]);
    }
  }
}

void BlendRowAlphaOpaMmx(u32* dst, const u32* src, i32 count, i32 opacity) {
  const PairSpan p = PairRegion(dst, count, 2);
  for (i32 i = 0; i < count; ++i)
    dst[i] = i >= p.pairBegin && i < p.pairEnd ? mmx_pixel::AlphaOpaPaired(dst[i], src[i], opacity)
                                               : mmx_pixel::AlphaOpaSingle(dst[i], src[i], opacity);
}

void BlendRowAlphaOnAlphaMmx(u32* dst, const u32* src, i32 count) {
  const std::uint8_t* aw = AlphaWeightTable();
  i32 i = 0;
  // Pairs start at index 0 whatever the alignment, and an odd final pixel goes to the portable
  // kernel below.
  for (; i + 1 < count; i += 2) {
    const u32 a0 = Alpha(src[i]), a1 = Alpha(src[i + 1]);
    if (a0 == 255 && a1 == 255) {
      dst[i] = src[i];
      dst[i + 1] = src[i + 1];
    } else if (a0 != 0 || a1 != 0) {
      for (i32 k = i; k < i + 2; ++k) {
        const u32 sa = Alpha(src[k]), da = Alpha(dst[k]);
        dst[k] =
            LerpColour(dst[k], src[k], aw[sa * 256 + da], 255 - (((255 - sa) * (255 - da)) >> 8));
      }
    }
  }
  if (i < count) BlendRowAlphaOnAlpha(dst + i, src + i, 1);
}

void BlendRowMulMmx(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count,
       [](u32 d, u32 s) { return Every(d, s, [](u32 a, u32 b) { return Scale(a, b); }); });
}
void BlendRowMulOpaMmx(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Every(d, s, [o](u32 a, u32 b) { return Scale(a, 255 - Scale(255 - b, o)); });
  });
}
void BlendRowScreenMmx(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return Every(d, s, ScreenB); });
}
void BlendRowScreenOpaMmx(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  Rows(dst, src, count, [o](u32 d, u32 s) {
    return Every(d, s, [o](u32 a, u32 b) { return ScreenB(a, Scale(b, o)); });
  });
}
void BlendRowPremulAlphaMmx(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return PremulMmx(d, s, PremulAlphaOf(d, s)); });
}
void BlendRowPremulAlphaKeepMmx(u32* dst, const u32* src, i32 count) {
  Rows(dst, src, count, [](u32 d, u32 s) { return PremulMmx(d, s, Alpha(d)); });
}
void BlendRowPremulAlphaOpaMmx(u32* dst, const u32* src, i32 count, i32 opacity) {
  const u32 o = Opacity(opacity);
  // Widens opacity: 0..127 pass unchanged and 128..255 rise by one, so 255 becomes 256.
  const u32 o2 = o + (o >> 7);
  Rows(dst, src, count, [o2](u32 d, u32 s) {
    const u32 t = ScaleAll(s, o2);
    return PremulMmx(d, t, PremulAlphaOf(d, t));
  });
}

// ---- slots ----

void FillBasicBlendSlots(PixelKernelSlots& k) {
  // Only the entries named here are written; the others, such as blend[0] and all of mode 13, keep
  // whatever the slots already held.
  k.blendKeep[0] = BlendRowCopyKeep;
  k.blendOpa[0] = BlendRowCopyOpa;
  k.blendKeepOpa[0] = BlendRowCopyKeepOpa;
  k.blend[1] = BlendRowCopyOpaque;
  k.blendOpa[1] = BlendRowCopyOpaqueOpa;
  k.blend[2] = BlendRowAlpha;
  k.blendKeep[2] = BlendRowAlphaKeep;
  k.blendOpa[2] = BlendRowAlphaOpa;
  k.blendKeepOpa[2] = BlendRowAlphaKeepOpa;
  k.blend[3] = BlendRowAlphaOnAlpha;
  k.blendOpa[3] = BlendRowAlphaOnAlphaOpa;
// Token pasting fills a mode's four variants: VESK_FOUR(4, Add) assigns BlendRowAdd,
// BlendRowAddKeep, BlendRowAddOpa and BlendRowAddKeepOpa.
#define VESK_FOUR(mode, Name)               \
  k.blend[mode] = BlendRow##Name;           \
  k.blendKeep[mode] = BlendRow##Name##Keep; \
  k.blendOpa[mode] = BlendRow##Name##Opa;   \
  k.blendKeepOpa[mode] = BlendRow##Name##KeepOpa;
  VESK_FOUR(4, Add)
  VESK_FOUR(5, Sub)
  VESK_FOUR(6, Mul)
  VESK_FOUR(7, Dodge)
  VESK_FOUR(8, Darken)
  VESK_FOUR(9, Lighten)
  VESK_FOUR(10, Screen)
  VESK_FOUR(11, PremulAlpha)
#undef VESK_FOUR
  k.blend[12] = BlendRowPremulAlphaOnPremul;
  k.blendOpa[12] = BlendRowPremulAlphaOnPremulOpa;
  k.blend[14] = BlendRowAlphaOnPremul;
  k.blendOpa[14] = BlendRowAlphaOnPremulOpa;
  k.blendOpa[15] = BlendRowCopyOnPremulOpa;
  k.constColorBlendRow = ConstColorBlendRow;
  k.unpremultiplyRow = UnpremultiplyRow;
  k.premultiplyRow = PremultiplyRow;
  k.copyAlphaPlaneRow = CopyAlphaPlaneRow;
}

// Overwrites entries set by FillBasicBlendSlots, so it must run after that call; IsaLevel compares
// as ordered, so an AVX2 level also meets the SSE2 tests.
void SelectBasicBlendSlots(PixelKernelSlots& k, const KernelSelection& sel) {
  const bool sse2 = sel.isa >= IsaLevel::SSE2;
  const bool avx2 = sel.isa >= IsaLevel::AVX2;
  // Kernels whose Mmx-class pixels equal the portable ones still get their fast versions.
  if (sse2) k.blendKeep[2] = BlendRowAlphaKeepSse2;
  // Without Mmx, only the SSE2 alpha-keep entry can change; every later assignment needs it.
  if (!sel.Mmx()) return;
  // The Mmx-extension versions give exactly the pixels of the Mmx versions: one kernel serves.
  k.blendOpa[0] = sse2 ? BlendRowCopyOpaMmxSse2 : BlendRowCopyOpaMmx;
  k.blend[2] = avx2 ? BlendRowAlphaMmxAvx2 : sse2 ? BlendRowAlphaMmxSse2 : BlendRowAlphaMmx;
  k.blendOpa[2] = avx2   ? BlendRowAlphaOpaMmxAvx2
                  : sse2 ? BlendRowAlphaOpaMmxSse2
                         : BlendRowAlphaOpaMmx;
  k.blend[3] = BlendRowAlphaOnAlphaMmx;
  k.blend[4] = sse2 ? BlendRowAddSse2 : BlendRowAdd;
  k.blendKeep[4] = sse2 ? BlendRowAddKeepSse2 : BlendRowAddKeep;
  // Chained assignment gives Opa and KeepOpa one kernel, as the portable KeepOpa forms already
  // share the Opa body.
  k.blendOpa[4] = k.blendKeepOpa[4] = sse2 ? BlendRowAddOpaSse2 : BlendRowAddOpa;
  k.blend[5] = sse2 ? BlendRowSubSse2 : BlendRowSub;
  k.blendKeep[5] = sse2 ? BlendRowSubKeepSse2 : BlendRowSubKeep;
  k.blendOpa[5] = k.blendKeepOpa[5] = sse2 ? BlendRowSubOpaSse2 : BlendRowSubOpa;
  k.blend[6] = BlendRowMulMmx;
  k.blendOpa[6] = BlendRowMulOpaMmx;
  k.blend[10] = BlendRowScreenMmx;
  k.blendOpa[10] = BlendRowScreenOpaMmx;
  k.blend[11] = BlendRowPremulAlphaMmx;
  k.blendKeep[11] = BlendRowPremulAlphaKeepMmx;
  k.blendOpa[11] = BlendRowPremulAlphaOpaMmx;
  // Mode 12 takes the same kernel as mode 11 here, replacing BlendRowPremulAlphaOnPremul from the
  // portable setup.
  k.blend[12] = BlendRowPremulAlphaMmx;
}
