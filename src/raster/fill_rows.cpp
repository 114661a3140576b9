/*
 * Implements the mask colour-map and fill row kernels declared in fill_rows.h. Each kernel runs a
 * per-pixel lambda over the row through Masked (pixel and mask byte) or Each (pixel only). The
 * lambdas share three blends: Mix steps toward the colour by a weight, OverAlpha takes weight and
 * alpha from tables, and Premultiplied lays coverage over premultiplied pixels.
 * FillMaskAndFillSlots installs the portable kernels into PixelKernelSlots, and
 * SelectMaskAndFillSlots must run after it because it overwrites only the slots whose MMX or CMOV
 * kernels differ.
 */
#include "raster/fill_rows.h"

#include <algorithm>

#include "raster/blend_pixel.h"
#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

using U32 = std::uint32_t;
using I32 = std::int32_t;
using namespace blend_pixel;

// Signed ints let a darker colour give a negative step, which the shift rounds toward minus
// infinity: a = 200, b = 100, w = 128, shift 8 gives 200 + (-12800 >> 8) = 150; w = 64 at shift 6
// lands exactly on b.
inline U32 MixByte(U32 a, U32 b, U32 w, int shift) {
  const I32 sa = static_cast<I32>(a);
  return static_cast<U32>(sa + (((static_cast<I32>(b) - sa) * static_cast<I32>(w)) >> shift));
}
// mix(d, c, w, shift) on the three colour bytes, then the given alpha.
inline U32 Mix(U32 d, U32 c, U32 w, int shift, U32 alpha) {
  return Colour(d, c, alpha, [w, shift](U32 a, U32 b) { return MixByte(a, b, w, shift); });
}

// Colour laid over premultiplied pixels with coverage k (0..255) and source share c m >> shift.
inline U32 Premultiplied(U32 d, U32 c, U32 k, U32 m, int shift) {
  // t unites coverage and alpha, and t - (t >> 8) pulls back its one overflow: a = k = 255 gives t
  // = 256 and alpha 255, while a = k = 128 gives t = 192 and alpha 192.
  const U32 a = Alpha(d), t = a + k - ((a * k) >> 8);
  return Colour(d, c, t - (t >> 8),
                [k, m, shift](U32 x, U32 y) { return Min255(((x * (255 - k)) >> 8) + ((y * m) >> shift)); });
}

// 65-level mask values over 64 count as 64.
inline U32 Level65(std::uint8_t m) { return m > 64 ? 64 : m; }
// Full 65-level coverage maps to 255 rather than 256; 63 gives 252.
inline U32 Coverage65(U32 m) { return m == 64 ? 255 : 4 * m; }
// o = 255 and m = 64 give (255 * 64) >> 8 = 63.
inline U32 ScaleByOpacity(U32 m, I32 o) { return (static_cast<U32>(o) * m) >> 8; }

template <class F>
inline void Masked(U32* px, const std::uint8_t* mask, I32 count, F f) {
  // A count of 0 or less skips the loop.
  for (I32 i = 0; i < count; ++i) px[i] = f(px[i], mask[i]);
}
template <class F>
inline void Each(U32* px, I32 count, F f) {
  for (I32 i = 0; i < count; ++i) px[i] = f(px[i]);
}

}  // namespace

// Plain mixes: 256 or 65 levels, with or without opacity, alpha cleared or kept.
#define VESK_MASK_MIX(Name, Level, Shift, KeepAlpha)                                           \
  void Name(U32* px, const std::uint8_t* mask, I32 n, U32 c) {                                \
    Masked(px, mask, n, [c](U32 d, std::uint8_t m) {                                           \
      return Mix(d, c, Level(m), Shift, KeepAlpha ? Alpha(d) : 0);                             \
    });                                                                                        \
  }
// The opacity forms scale the level by opacity before mixing.
#define VESK_MASK_MIX_OPA(Name, Level, Shift, KeepAlpha)                                       \
  void Name(U32* px, const std::uint8_t* mask, I32 n, U32 c, I32 o) {                         \
    Masked(px, mask, n, [c, o](U32 d, std::uint8_t m) {                                        \
      return Mix(d, c, ScaleByOpacity(Level(m), o), Shift, KeepAlpha ? Alpha(d) : 0);          \
    });                                                                                        \
  }
#define VESK_LEVEL256(m) static_cast<U32>(m)
// Rows 1 to 4 clear alpha and 5 to 8 keep it; even rows take opacity, and 65-level rows shift by 6
// so a level of 64 lands exactly on the colour.
VESK_MASK_MIX(MaskColorMapRow1, VESK_LEVEL256, 8, false)
VESK_MASK_MIX_OPA(MaskColorMapRow2, VESK_LEVEL256, 8, false)
VESK_MASK_MIX(MaskColorMapRow3, Level65, 6, false)
VESK_MASK_MIX_OPA(MaskColorMapRow4, Level65, 6, false)
VESK_MASK_MIX(MaskColorMapRow5, VESK_LEVEL256, 8, true)
VESK_MASK_MIX_OPA(MaskColorMapRow6, VESK_LEVEL256, 8, true)
VESK_MASK_MIX(MaskColorMapRow7, Level65, 6, true)
VESK_MASK_MIX_OPA(MaskColorMapRow8, Level65, 6, true)
#undef VESK_MASK_MIX
#undef VESK_MASK_MIX_OPA
#undef VESK_LEVEL256

namespace {

// Straight alpha over straight alpha at a level of the given tables.
inline U32 OverAlpha(U32 d, U32 c, U32 level, const std::uint8_t* w, const std::uint8_t* ca) {
  // Tables hold 256 entries per level, indexed by destination alpha; 65-level callers pass Level65
  // values so the level never passes the tables' 65 rows.
  const U32 at = level * 256 + Alpha(d);
  return Mix(d, c, w[at], 8, ca[at]);
}

}  // namespace

void MaskColorMapRow9(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) {
    return OverAlpha(d, c, m, AlphaWeightTable(), CombinedAlphaTable());
  });
}
void MaskColorMapRow10(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) {
    return OverAlpha(d, c, Level65(m), AlphaWeight65Table(), CombinedAlpha65Table());
  });
}
void MaskColorMapRow11(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  // Coverage and share are both m, so m = 255 drops the old colour and leaves (c * 255) >> 8.
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) { return Premultiplied(d, c, m, m, 8); });
}
void MaskColorMapRow12(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) {
    const U32 l = Level65(m);
    // The share uses the 64 scale (l >> 6) while coverage needs the 255 scale, which Coverage65
    // supplies.
    return Premultiplied(d, c, Coverage65(l), l, 6);
  });
}
void MaskColorMapRow13(U32* px, const std::uint8_t* mask, I32 n, U32 c, I32 o) {
  Masked(px, mask, n, [c, o](U32 d, std::uint8_t m) {
    return OverAlpha(d, c, ScaleByOpacity(m, o), AlphaWeightTable(), CombinedAlphaTable());
  });
}
void MaskColorMapRow14(U32* px, const std::uint8_t* mask, I32 n, U32 c, I32 o) {
  Masked(px, mask, n, [c, o](U32 d, std::uint8_t m) {
    return OverAlpha(d, c, ScaleByOpacity(Level65(m), o), AlphaWeight65Table(),
                     CombinedAlpha65Table());
  });
}
void MaskColorMapRow15(U32* px, const std::uint8_t* mask, I32 n, U32 c, I32 o) {
  Masked(px, mask, n, [c, o](U32 d, std::uint8_t m) {
    const U32 l = ScaleByOpacity(m, o);
    return Premultiplied(d, c, l, l, 8);
  });
}
void MaskColorMapRow16(U32* px, const std::uint8_t* mask, I32 n, U32 c, I32 o) {
  Masked(px, mask, n, [c, o](U32 d, std::uint8_t m) {
    // After opacity scaling l is at most (255 * 64) >> 8 = 63, so Coverage65 gives 4 l and never
    // reaches its 64 case.
    const U32 l = ScaleByOpacity(Level65(m), o);
    return Premultiplied(d, c, Coverage65(l), l, 6);
  });
}

void MaskColorMapRowMmx1(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) {
    const U32 l = Level65(m);
    // Unlike MaskColorMapRow3, alpha moves toward the colour's alpha by the same level instead of
    // being cleared.
    return Mix(d, c, l, 6, MixByte(Alpha(d), Alpha(c), l, 6));
  });
}
void MaskColorMapRowMmx3(U32* px, const std::uint8_t* mask, I32 n, U32 c) {
  Masked(px, mask, n, [c](U32 d, std::uint8_t m) {
    const U32 l = Level65(m), a = Alpha(d);
    // At l = 64 the colour becomes c exactly and alpha becomes a - a + 256, capped at 255.
    return Colour(d, c, Min255(a - ((a * l) >> 6) + 4 * l),
                  [l](U32 x, U32 y) { return Min255(x - ((x * l) >> 6) + ((y * l) >> 6)); });
  });
}

void FillRow1(U32* px, I32 n, U32 c, I32 opacity) {
  const U32 o = static_cast<U32>(opacity) & 0xFF;
  Each(px, n, [c, o](U32 d) {
    // The divide by 256 means opacity 255 on a channel of 255 gives (255 * 255) >> 8 = 254.
    return Colour(d, c, Alpha(d), [o](U32 x, U32 y) { return (x * (255 - o) + y * o) >> 8; });
  });
}
void FillRow2(U32* px, I32 n, U32 c, I32 opacity) {
  const U32 o = static_cast<U32>(opacity) & 0xFF;
  Each(px, n, [c, o](U32 d) {
    const U32 a = Alpha(d);
    // W[o][A] gives the colour weight; for alpha, A = 0 and o = 128 give 255 - ((255 * 127) >> 8)
    // = 129.
    return Mix(d, c, AlphaWeightTable()[o * 256 + a], 8, 255 - (((255 - a) * (255 - o)) >> 8));
  });
}
void FillRow3(U32* px, I32 n, U32 c, I32 opacity) {
  const U32 o = static_cast<U32>(opacity) & 0xFF;
  Each(px, n, [c, o](U32 d) { return Premultiplied(d, c, o, o, 8); });
}
void FillRow4(U32* px, I32 n, U32 value) {
  const U32 v = value & 0xFF;
  // Even v = 0 lowers alpha: 255 becomes (255 * 255) >> 8 = 254.
  Each(px, n, [v](U32 d) { return (d & 0x00FFFFFFu) | ((Alpha(d) * (255 - v)) >> 8) << 24; });
}
void FillRow5(U32* px, I32 n, U32 key) {
  Each(px, n, [key](U32 d) {
    const U32 rgb = d & 0x00FFFFFFu;
    // A key above 0xFFFFFF never equals the 24-bit rgb, so every pixel then gets alpha 255.
    return rgb == key ? rgb : rgb | 0xFF000000u;
  });
}
void FillRow6(U32* px, I32 n, U32 value) {
  // The guard keeps a negative n from handing std::fill a range that ends before it starts.
  if (n > 0) std::fill(px, px + n, value);
}
void FillRow7(U32* px, I32 n, U32 c) {
  Each(px, n, [c](U32 d) { return (d & 0xFF000000u) | (c & 0x00FFFFFFu); });
}
void FillRow8(U32* px, I32 n, U32 value) {
  Each(px, n, [value](U32 d) { return (d & 0x00FFFFFFu) | (value & 0xFF) << 24; });
}

void FillRowMmx6(U32* px, I32 n, U32 c, I32 opacity) {
  const U32 o = static_cast<U32>(opacity) & 0xFF;
  Each(px, n, [c, o](U32 d) { return OverAlpha(d, c, o, AlphaWeightTable(), CombinedAlphaTable()); });
}
void FillRowMmx7(U32* px, I32 n, U32 c, I32 opacity) {
  // w lifts 128..255 by one, so opacity 255 becomes 256 and writes the colour exactly with alpha
  // 255.
  const U32 o = static_cast<U32>(opacity) & 0xFF, w = o + (o >> 7);
  Each(px, n, [c, w](U32 d) {
    const U32 a = Alpha(d);
    return Colour(d, c, Min255(a - ((a * w) >> 8) + w),
                  [w](U32 x, U32 y) { return Min255(x - ((x * w) >> 8) + ((y * w) >> 8)); });
  });
}
// Masking the key first makes its bits above 24 irrelevant.
void FillRowCmov(U32* px, I32 n, U32 key) { FillRow5(px, n, key & 0x00FFFFFFu); }

void FillMaskAndFillSlots(PixelKernelSlots& slots) {
  // Brace order follows MaskColorMapSlots' fields, the eight kernels without opacity and then the
  // eight with it; reordering here would put kernels in the wrong slots.
  slots.maskColorMap = MaskColorMapSlots{
      MaskColorMapRow1,  MaskColorMapRow3,  MaskColorMapRow5,  MaskColorMapRow7,
      MaskColorMapRow9,  MaskColorMapRow10, MaskColorMapRow11, MaskColorMapRow12,
      MaskColorMapRow2,  MaskColorMapRow4,  MaskColorMapRow6,  MaskColorMapRow8,
      MaskColorMapRow13, MaskColorMapRow14, MaskColorMapRow15, MaskColorMapRow16};
  // FillRow6 fills both the plain and the large-block slot.
  slots.fill = FillRowSlots{FillRow1, FillRow2, FillRow3, FillRow4, FillRow5,
                            FillRow6, FillRow6, FillRow7, FillRow8};
}

// The MMX-extension, SSE and plain-MMX replacements that give the portable pixels (they differ
// in prefetching and cache-bypassing stores) leave their slots as they are.
void SelectMaskAndFillSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  // Only these slots change; the rest keep what FillMaskAndFillSlots installed, so that call must
  // come first.
  if (selection.Mmx()) {
    slots.maskColorMap.row3 = MaskColorMapRowMmx1;
    slots.maskColorMap.row12 = MaskColorMapRowMmx3;
    slots.fill.row2 = FillRowMmx6;
    slots.fill.row3 = FillRowMmx7;
  }
  if (selection.Cmov()) slots.fill.row5 = FillRowCmov;
}
