/*
 * Builds the scalar layer-blend row kernels of modes 16 to 31 from two templates, one per result
 * class. A macro stamps out eight functions per mode, and static tables, indexed by mode - 16,
 * gather them by class. FillLayerBlendSlots writes the portable set into slots 16..31 of the
 * blend, blendOpa, blendKeep and blendKeepOpa arrays. SelectLayerBlendSlots then overwrites them
 * with the Mmx class when MMX is present, and at SSE2 or above overwrites modes 16..23 again with
 * the SSE2 kernels. Selection must follow the fill, since each write replaces what the slot held.
 */
#include "raster/layer_blend.h"

#include "raster/layer_blend_ops.h"
#include "raster/pixel_kernels.h"

namespace {

// Modes 25 and 30 scale the source by the weight and store the blend of it directly.
constexpr bool Scaled(int mode) { return mode == 25 || mode == 30; }

// Portable kernel: weight w is the source alpha, or opacity * alpha >> 8, and each colour moves by
// (B - d) * w >> 8. An opaque normal pixel lands one short: d 0, s 255, w 255 gives 65025 >> 8 =
// 254. Forms without opacity pass 255, which is unread when kOpa is false.
template <int kMode, bool kKeep, bool kOpa>
void PortableRow(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                 std::int32_t opacity) {
  // Pixel i depends only on dst[i] and src[i] and is read before it is written, so src may equal
  // dst; counts of 0 or less skip the loop.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t d = dst[i], s = src[i];
    const std::int32_t sa = static_cast<std::int32_t>(s >> 24);
    const std::int32_t w = kOpa ? (opacity * sa) >> 8 : sa;
    // The alpha byte is copied from the destination in Keep forms and always in mode 30, and is 0
    // otherwise; it is never mixed here.
    std::uint32_t out = (kKeep || kMode == 30) ? (d & 0xFF000000u) : 0;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t dc = (d >> (8 * k)) & 0xFF, sc = (s >> (8 * k)) & 0xFF;
      // Scaled modes store B(d, t) with t = sc * w >> 8. Other modes shift a negative (B - d) * w
      // arithmetically, rounding toward minus infinity.
      const std::int32_t v = Scaled(kMode)
                                 ? layer_ops::ScaledBlend<kMode>(dc, (sc * w) >> 8)
                                 : dc + ((layer_ops::BlendMinusD<kMode>(dc, sc) * w) >> 8);
      out |= static_cast<std::uint32_t>(v) << (8 * k);
    }
    dst[i] = out;
  }
}

// Mmx-class kernel: w7 is half the source alpha (s >> 25, 0..127), times opacity >> 8 in Opa
// forms, applied over 128 to all four bytes alike. Normal with d 0 and s 255 gives 255 * 127 >> 7
// = 253, one below the portable 254.
template <int kMode, bool kKeep, bool kOpa>
void MmxRow(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
            std::int32_t opacity) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t d = dst[i], s = src[i];
    const std::int32_t half = static_cast<std::int32_t>(s >> 25);
    const std::int32_t w7 = kOpa ? (half * opacity) >> 8 : half;
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
      const std::int32_t dc = (d >> (8 * k)) & 0xFF, sc = (s >> (8 * k)) & 0xFF;
      std::int32_t v;
      // Keep forms copy the destination alpha; otherwise alpha follows its own blend rule below.
      if (kKeep && k == 3) {
        v = dc;
      } else if (Scaled(kMode)) {
        // The scaled source alpha itself (25) or its difference to the destination's (30).
        const std::int32_t t = (sc * w7) >> 7;
        v = k == 3 && kMode == 25 ? t : layer_ops::ScaledBlend<kMode>(dc, t);
      } else {
        // Alpha uses MmxBlendAlpha and colour uses MmxBlend. Overlay and hard light may return
        // 257: with d 255 and w7 127 that gives 255 + (2 * 127 >> 7) = 256, which the clamp turns
        // back into 255.
        const std::int32_t b = k == 3 ? layer_ops::MmxBlendAlpha<kMode>(dc, sc)
                                      : layer_ops::MmxBlend<kMode>(dc, sc);
        v = dc + (((b - dc) * w7) >> 7);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
      }
      out |= static_cast<std::uint32_t>(v) << (8 * k);
    }
    dst[i] = out;
  }
}

}  // namespace

// Eight functions per mode: portable and Mmx class, each with and without opacity and Keep. Forms
// without opacity pass 255, which their template ignores.
#define VESK_LAYER_DEFINE(Name, Mode)                                                          \
  void BlendRowLayer##Name(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {         \
    PortableRow<Mode, false, false>(d, s, n, 255);                                             \
  }                                                                                            \
  void BlendRowLayer##Name##Opa(std::uint32_t* d, const std::uint32_t* s, std::int32_t n,      \
                                std::int32_t o) {                                              \
    PortableRow<Mode, false, true>(d, s, n, o);                                                \
  }                                                                                            \
  void BlendRowLayer##Name##Keep(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {   \
    PortableRow<Mode, true, false>(d, s, n, 255);                                              \
  }                                                                                            \
  void BlendRowLayer##Name##KeepOpa(std::uint32_t* d, const std::uint32_t* s, std::int32_t n,  \
                                    std::int32_t o) {                                          \
    PortableRow<Mode, true, true>(d, s, n, o);                                                 \
  }                                                                                            \
  void BlendRowLayer##Name##Mmx(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {    \
    MmxRow<Mode, false, false>(d, s, n, 255);                                                  \
  }                                                                                            \
  void BlendRowLayer##Name##OpaMmx(std::uint32_t* d, const std::uint32_t* s, std::int32_t n,   \
                                   std::int32_t o) {                                           \
    MmxRow<Mode, false, true>(d, s, n, o);                                                     \
  }                                                                                            \
  void BlendRowLayer##Name##KeepMmx(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { \
    MmxRow<Mode, true, false>(d, s, n, 255);                                                   \
  }                                                                                            \
  void BlendRowLayer##Name##KeepOpaMmx(std::uint32_t* d, const std::uint32_t* s,              \
                                       std::int32_t n, std::int32_t o) {                       \
    MmxRow<Mode, true, true>(d, s, n, o);                                                      \
  }

// The numbers fix each name's formula; the set macros must list the names in this same order, so
// that entry m of each table is mode 16 + m.
VESK_LAYER_DEFINE(Normal, 16)
VESK_LAYER_DEFINE(Add, 17)
VESK_LAYER_DEFINE(Sub, 18)
VESK_LAYER_DEFINE(Mul, 19)
VESK_LAYER_DEFINE(Screen, 20)
VESK_LAYER_DEFINE(Overlay, 21)
VESK_LAYER_DEFINE(HardLight, 22)
VESK_LAYER_DEFINE(SoftLight, 23)
VESK_LAYER_DEFINE(Dodge, 24)
VESK_LAYER_DEFINE(ScaledDodge, 25)
VESK_LAYER_DEFINE(Burn, 26)
VESK_LAYER_DEFINE(Lighten, 27)
VESK_LAYER_DEFINE(Darken, 28)
VESK_LAYER_DEFINE(Diff, 29)
VESK_LAYER_DEFINE(ScaledDiff, 30)
VESK_LAYER_DEFINE(Exclusion, 31)
#undef VESK_LAYER_DEFINE

#define VESK_LAYER_SET(Name, Suffix)                                                \
  {BlendRowLayer##Name##Suffix, BlendRowLayer##Name##Opa##Suffix,                   \
   BlendRowLayer##Name##Keep##Suffix, BlendRowLayer##Name##KeepOpa##Suffix}
#define VESK_LAYER_SETS_16_23(Suffix)                                                 \
  VESK_LAYER_SET(Normal, Suffix), VESK_LAYER_SET(Add, Suffix),                        \
      VESK_LAYER_SET(Sub, Suffix), VESK_LAYER_SET(Mul, Suffix),                       \
      VESK_LAYER_SET(Screen, Suffix), VESK_LAYER_SET(Overlay, Suffix),                \
      VESK_LAYER_SET(HardLight, Suffix), VESK_LAYER_SET(SoftLight, Suffix)
#define VESK_LAYER_SETS_24_31(Suffix)                                                 \
  VESK_LAYER_SET(Dodge, Suffix), VESK_LAYER_SET(ScaledDodge, Suffix),                 \
      VESK_LAYER_SET(Burn, Suffix), VESK_LAYER_SET(Lighten, Suffix),                  \
      VESK_LAYER_SET(Darken, Suffix), VESK_LAYER_SET(Diff, Suffix),                   \
      VESK_LAYER_SET(ScaledDiff, Suffix), VESK_LAYER_SET(Exclusion, Suffix)

const LayerRowKernels* PortableLayerKernels() {
  // Function-local static tables live for the whole program; callers index them by mode - 16.
  static const LayerRowKernels k[kLayerModes] = {VESK_LAYER_SETS_16_23(),
                                                 VESK_LAYER_SETS_24_31()};
  return k;
}
const LayerRowKernels* MmxLayerKernels() {
  static const LayerRowKernels k[kLayerModes] = {VESK_LAYER_SETS_16_23(Mmx),
                                                 VESK_LAYER_SETS_24_31(Mmx)};
  return k;
}
const LayerRowKernels* Sse2LayerKernels() {
  // Only modes 16..23 have SSE2 kernels, so this table holds kSse2LayerModes entries and must not
  // be read past them.
  static const LayerRowKernels k[kSse2LayerModes] = {VESK_LAYER_SETS_16_23(Sse2)};
  return k;
}

namespace {

// Copies the first modes entries of k into slots 16 + m of the four blend arrays, replacing their
// earlier kernels.
void PutLayerKernels(PixelKernelSlots& slots, const LayerRowKernels* k, int modes) {
  for (int m = 0; m < modes; ++m) {
    slots.blend[16 + m] = k[m].opaque;
    slots.blendOpa[16 + m] = k[m].opa;
    slots.blendKeep[16 + m] = k[m].keep;
    slots.blendKeepOpa[16 + m] = k[m].keepOpa;
  }
}

}  // namespace

void FillLayerBlendSlots(PixelKernelSlots& slots) {
  PutLayerKernels(slots, PortableLayerKernels(), kLayerModes);
}

void SelectLayerBlendSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  // Without MMX, the portable kernels written by FillLayerBlendSlots stay.
  if (!selection.Mmx()) return;
  PutLayerKernels(slots, MmxLayerKernels(), kLayerModes);
  // SSE2 replaces only modes 16..23 after the Mmx set, so modes 24..31 keep their Mmx scalar
  // kernels; both sets give the same pixels, so all slots stay in one result class.
  if (selection.isa >= IsaLevel::SSE2) PutLayerKernels(slots, Sse2LayerKernels(), kSse2LayerModes);
}
