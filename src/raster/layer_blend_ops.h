// Per-channel blend results of the layer modes 16..23, shared by the scalar and SIMD kernels.
#pragma once
#include <cstdint>

#include "raster/blend_tables.h"

namespace layer_ops {

// B(d, s) - d of the portable kernels; never stores B itself (screen may reach 256).
template <int kMode>
inline std::int32_t BlendMinusD(std::int32_t d, std::int32_t s) {
  switch (kMode) {
    case 16: return s - d;
    case 17: return (d + s > 255 ? 255 : d + s) - d;
    case 18: return (d + s - 255 < 0 ? 0 : d + s - 255) - d;
    case 19: return ((d * s) >> 8) - d;
    case 20: return s - ((d * s) >> 8);
    case 21: return OverlayTable()[s * 256 + d] - d;
    case 22: return OverlayTable()[d * 256 + s] - d;
    default: return SoftLightTable()[s * 256 + d] - d;
  }
}

// B'(d, s) of the Mmx class on a colour byte; overlay and hard light may reach 257.
template <int kMode>
inline std::int32_t MmxBlend(std::int32_t d, std::int32_t s) {
  switch (kMode) {
    case 16: return s;
    case 17: return d + s > 255 ? 255 : d + s;
    case 18: return d + s - 255 < 0 ? 0 : d + s - 255;
    case 19: return (d * s) >> 8;
    case 20: return d + s - ((d * s) >> 8);
    case 21: return d < 128 ? (s * d) >> 7 : 2 * s + 2 * d - ((s * d) >> 7) - 255;
    case 22: return s < 128 ? (s * d) >> 7 : 2 * s + 2 * d - ((s * d) >> 7) - 255;
    default: return SoftLightTable()[s * 256 + d];
  }
}

// B' of the Mmx class on the alpha bytes: the colour formula, except soft light takes sa.
template <int kMode>
inline std::int32_t MmxBlendAlpha(std::int32_t da, std::int32_t sa) {
  return kMode == 23 ? sa : MmxBlend<kMode>(da, sa);
}

}  // namespace layer_ops
