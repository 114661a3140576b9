// Per-channel blend results of the layer modes 16..31 (but the scaled modes 25 and 30, which
// scale the source first), shared by the scalar and SIMD kernels.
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
    case 23: return SoftLightTable()[s * 256 + d] - d;
    case 24: return ColorDodgeTable()[s * 256 + d] - d;
    case 26: return ColorBurnTable()[s * 256 + d] - d;
    case 27: return (d > s ? d : s) - d;
    case 28: return (d < s ? d : s) - d;
    case 29: return (d > s ? d - s : s - d) - d;
    default: return s - ((d * s) >> 7);  // exclusion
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
    case 23: return SoftLightTable()[s * 256 + d];
    default: return d + BlendMinusD<kMode>(d, s);  // 24..31: the portable results
  }
}

// B' of the Mmx class on the alpha bytes: the colour formula, except that the table modes
// (soft light, colour dodge, colour burn) take sa.
template <int kMode>
inline std::int32_t MmxBlendAlpha(std::int32_t da, std::int32_t sa) {
  return kMode == 23 || kMode == 24 || kMode == 26 ? sa : MmxBlend<kMode>(da, sa);
}

// The scaled modes: colour-dodge table [t][d] (25) or abs(d - t) (30) of the scaled source t.
template <int kMode>
inline std::int32_t ScaledBlend(std::int32_t d, std::int32_t t) {
  if (kMode == 25) return ColorDodgeTable()[t * 256 + d];
  return d > t ? d - t : t - d;
}

}  // namespace layer_ops
