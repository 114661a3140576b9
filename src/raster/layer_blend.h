// Row kernels of the layer blend modes 16 to 31 (normal, add, subtract, multiply, screen,
// overlay, hard light, soft light, colour dodge, scaled colour dodge, colour burn, lighten,
// darken, difference, scaled difference, exclusion). Each channel moves from the destination
// value d toward the mode's blend result B(d, s) by a weight from the source alpha (times the
// opacity in the Opa forms). The scaled modes 25 and 30 instead scale the source channel by that
// weight, t = s * w / 256, and store B(d, t) directly. Four forms per mode: opaque, Opa (opacity
// 1..254), Keep (destination alpha kept) and KeepOpa. Counts of 0 or less do nothing; the
// source row may be the destination row.
//
// Two result classes exist and are both this system's behaviour, chosen by the processor
// features: the portable kernels (weight = source alpha over 256; the alpha byte becomes 0 or
// is kept, and mode 30 always keeps it) and the "Mmx" class (weight = source alpha / 2 over
// 128, all four bytes mixed alike, overlay and hard light computed with a division by 128
// instead of the table; the scaled modes write the scaled source alpha (25) or its difference
// to the destination alpha (30)). The Sse2 kernels (modes 16..23) give exactly the pixels of
// the Mmx class.
#pragma once
#include <cstdint>

using LayerRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
using LayerRowOpaFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                               std::int32_t opacity);

// The four kernels of one mode in one result class.
struct LayerRowKernels {
  LayerRowFn opaque;
  LayerRowOpaFn opa;
  LayerRowFn keep;
  LayerRowOpaFn keepOpa;
};

#define VESK_LAYER_SCALAR_KERNELS(Name)                                                       \
  void BlendRowLayer##Name(std::uint32_t*, const std::uint32_t*, std::int32_t);               \
  void BlendRowLayer##Name##Opa(std::uint32_t*, const std::uint32_t*, std::int32_t,           \
                                std::int32_t);                                                \
  void BlendRowLayer##Name##Keep(std::uint32_t*, const std::uint32_t*, std::int32_t);         \
  void BlendRowLayer##Name##KeepOpa(std::uint32_t*, const std::uint32_t*, std::int32_t,       \
                                    std::int32_t);                                            \
  void BlendRowLayer##Name##Mmx(std::uint32_t*, const std::uint32_t*, std::int32_t);          \
  void BlendRowLayer##Name##OpaMmx(std::uint32_t*, const std::uint32_t*, std::int32_t,        \
                                   std::int32_t);                                             \
  void BlendRowLayer##Name##KeepMmx(std::uint32_t*, const std::uint32_t*, std::int32_t);      \
  void BlendRowLayer##Name##KeepOpaMmx(std::uint32_t*, const std::uint32_t*, std::int32_t,    \
                                       std::int32_t);
#define VESK_LAYER_KERNELS(Name)                                                              \
  VESK_LAYER_SCALAR_KERNELS(Name)                                                             \
  void BlendRowLayer##Name##Sse2(std::uint32_t*, const std::uint32_t*, std::int32_t);         \
  void BlendRowLayer##Name##OpaSse2(std::uint32_t*, const std::uint32_t*, std::int32_t,       \
                                    std::int32_t);                                            \
  void BlendRowLayer##Name##KeepSse2(std::uint32_t*, const std::uint32_t*, std::int32_t);     \
  void BlendRowLayer##Name##KeepOpaSse2(std::uint32_t*, const std::uint32_t*, std::int32_t,   \
                                        std::int32_t);

VESK_LAYER_KERNELS(Normal)
VESK_LAYER_KERNELS(Add)
VESK_LAYER_KERNELS(Sub)
VESK_LAYER_KERNELS(Mul)
VESK_LAYER_KERNELS(Screen)
VESK_LAYER_KERNELS(Overlay)
VESK_LAYER_KERNELS(HardLight)
VESK_LAYER_KERNELS(SoftLight)
VESK_LAYER_SCALAR_KERNELS(Dodge)
VESK_LAYER_SCALAR_KERNELS(ScaledDodge)
VESK_LAYER_SCALAR_KERNELS(Burn)
VESK_LAYER_SCALAR_KERNELS(Lighten)
VESK_LAYER_SCALAR_KERNELS(Darken)
VESK_LAYER_SCALAR_KERNELS(Diff)
VESK_LAYER_SCALAR_KERNELS(ScaledDiff)
VESK_LAYER_SCALAR_KERNELS(Exclusion)
#undef VESK_LAYER_KERNELS
#undef VESK_LAYER_SCALAR_KERNELS

// Kernel sets (index mode - 16): portable and Mmx class scalar for modes 16..31, Mmx class
// SSE2 for modes 16..23 (nothing draws modes 24..31, so they have no SIMD versions).
constexpr int kLayerModes = 16;
constexpr int kSse2LayerModes = 8;
const LayerRowKernels* PortableLayerKernels();
const LayerRowKernels* MmxLayerKernels();
const LayerRowKernels* Sse2LayerKernels();
