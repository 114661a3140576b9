#include "raster/layer_blend.h"

#include "raster/layer_blend_ops.h"
#include "raster/pixel_kernels.h"

namespace {

template <int kMode, bool kKeep, bool kOpa>
void PortableRow(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                 std::int32_t opacity) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t d = dst[i], s = src[i];
    const std::int32_t sa = static_cast<std::int32_t>(s >> 24);
    const std::int32_t w = kOpa ? (opacity * sa) >> 8 : sa;
    std::uint32_t out = kKeep ? (d & 0xFF000000u) : 0;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t dc = (d >> (8 * k)) & 0xFF, sc = (s >> (8 * k)) & 0xFF;
      const std::int32_t v = dc + ((layer_ops::BlendMinusD<kMode>(dc, sc) * w) >> 8);
      out |= static_cast<std::uint32_t>(v) << (8 * k);
    }
    dst[i] = out;
  }
}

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
      const std::int32_t b = k == 3 ? layer_ops::MmxBlendAlpha<kMode>(dc, sc)
                                    : layer_ops::MmxBlend<kMode>(dc, sc);
      const std::int32_t wk = (kKeep && k == 3) ? 0 : w7;
      std::int32_t v = dc + (((b - dc) * wk) >> 7);
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
      out |= static_cast<std::uint32_t>(v) << (8 * k);
    }
    dst[i] = out;
  }
}

}  // namespace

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

VESK_LAYER_DEFINE(Normal, 16)
VESK_LAYER_DEFINE(Add, 17)
VESK_LAYER_DEFINE(Sub, 18)
VESK_LAYER_DEFINE(Mul, 19)
VESK_LAYER_DEFINE(Screen, 20)
VESK_LAYER_DEFINE(Overlay, 21)
VESK_LAYER_DEFINE(HardLight, 22)
VESK_LAYER_DEFINE(SoftLight, 23)
#undef VESK_LAYER_DEFINE

#define VESK_LAYER_SET(Name, Suffix)                                                \
  {BlendRowLayer##Name##Suffix, BlendRowLayer##Name##Opa##Suffix,                   \
   BlendRowLayer##Name##Keep##Suffix, BlendRowLayer##Name##KeepOpa##Suffix}
#define VESK_LAYER_SETS(Suffix)                                                       \
  {VESK_LAYER_SET(Normal, Suffix), VESK_LAYER_SET(Add, Suffix),                       \
   VESK_LAYER_SET(Sub, Suffix),    VESK_LAYER_SET(Mul, Suffix),                       \
   VESK_LAYER_SET(Screen, Suffix), VESK_LAYER_SET(Overlay, Suffix),                   \
   VESK_LAYER_SET(HardLight, Suffix), VESK_LAYER_SET(SoftLight, Suffix)}

const LayerRowKernels* PortableLayerKernels() {
  static const LayerRowKernels k[8] = VESK_LAYER_SETS();
  return k;
}
const LayerRowKernels* MmxLayerKernels() {
  static const LayerRowKernels k[8] = VESK_LAYER_SETS(Mmx);
  return k;
}
const LayerRowKernels* Sse2LayerKernels() {
  static const LayerRowKernels k[8] = VESK_LAYER_SETS(Sse2);
  return k;
}

namespace {

void PutLayerKernels(PixelKernelSlots& slots, const LayerRowKernels* k) {
  for (int m = 0; m < 8; ++m) {
    slots.blend[16 + m] = k[m].opaque;
    slots.blendOpa[16 + m] = k[m].opa;
    slots.blendKeep[16 + m] = k[m].keep;
    slots.blendKeepOpa[16 + m] = k[m].keepOpa;
  }
}

}  // namespace

void FillLayerBlendSlots(PixelKernelSlots& slots) { PutLayerKernels(slots, PortableLayerKernels()); }

void SelectLayerBlendSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  if (!selection.Mmx()) return;
  PutLayerKernels(slots, selection.isa >= IsaLevel::SSE2 ? Sse2LayerKernels() : MmxLayerKernels());
}
