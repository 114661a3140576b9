// Per-channel blend results of the layer modes 16..23, shared by the scalar and SIMD kernels.
#pragma once
#include <cstdint>

// Overlay table [i][k]: 2ik/255 for k < 128, else 2i + 2k - 2ik/255 - 255; soft-light table
// [i][k]: 255 * (k / 255)^e with e = 2 (1 - i / 255) below 128 and 128 / i from 128 up.
const std::uint8_t* LayerOverlayTable();
const std::uint8_t* LayerSoftLightTable();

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
    case 21: return LayerOverlayTable()[s * 256 + d] - d;
    case 22: return LayerOverlayTable()[d * 256 + s] - d;
    default: return LayerSoftLightTable()[s * 256 + d] - d;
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
    default: return LayerSoftLightTable()[s * 256 + d];
  }
}

// B' of the Mmx class on the alpha bytes: the colour formula, except soft light takes sa.
template <int kMode>
inline std::int32_t MmxBlendAlpha(std::int32_t da, std::int32_t sa) {
  return kMode == 23 ? sa : MmxBlend<kMode>(da, sa);
}

}  // namespace layer_ops
