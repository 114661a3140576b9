// Per-pixel formulas of the blend kernels, shared by the row kernels of the blend modes and the
// nearest and bilinear kernels of the stretch blit, which combine pixels the same way.
//
// Bytes are 0..255; lerp(d, s, w) = d + floor((s - d) w / 256) with the floor toward minus
// infinity; scale(x, w) = floor(x w / 256).
#pragma once
#include <cstdint>

#include "raster/blend_tables.h"

namespace blend_pixel {

inline std::uint32_t Ch(std::uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }
inline std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }
inline std::uint32_t Pack(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}
inline std::uint32_t Lerp(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
  const std::int32_t sd = static_cast<std::int32_t>(d);
  return static_cast<std::uint32_t>(
      sd + (((static_cast<std::int32_t>(s) - sd) * static_cast<std::int32_t>(w)) >> 8));
}
inline std::uint32_t Scale(std::uint32_t x, std::uint32_t w) { return (x * w) >> 8; }
inline std::uint32_t Min255(std::uint32_t x) { return x > 255 ? 255 : x; }

// f over the three colour bytes, then the given alpha byte.
template <class F>
inline std::uint32_t Colour(std::uint32_t d, std::uint32_t s, std::uint32_t alpha, F f) {
  return Pack(f(Ch(d, 0), Ch(s, 0)), f(Ch(d, 1), Ch(s, 1)), f(Ch(d, 2), Ch(s, 2)), alpha);
}
// f over all four bytes.
template <class F>
inline std::uint32_t Every(std::uint32_t d, std::uint32_t s, F f) {
  return Pack(f(Ch(d, 0), Ch(s, 0)), f(Ch(d, 1), Ch(s, 1)), f(Ch(d, 2), Ch(s, 2)),
              f(Ch(d, 3), Ch(s, 3)));
}

inline std::uint32_t LerpColour(std::uint32_t d, std::uint32_t s, std::uint32_t w,
                                std::uint32_t alpha) {
  return Colour(d, s, alpha, [w](std::uint32_t a, std::uint32_t b) { return Lerp(a, b, w); });
}
inline std::uint32_t LerpEvery(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
  return Every(d, s, [w](std::uint32_t a, std::uint32_t b) { return Lerp(a, b, w); });
}
inline std::uint32_t ScaleAll(std::uint32_t p, std::uint32_t w) {
  return Pack(Scale(Ch(p, 0), w), Scale(Ch(p, 1), w), Scale(Ch(p, 2), w), Scale(Ch(p, 3), w));
}

// Straight alpha over straight alpha at source weight a: colour lerp by AW[a][da], alpha
// CA[a][da].
inline std::uint32_t AlphaOnAlpha(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
  const std::uint32_t at = a * 256 + Alpha(d);
  return LerpColour(d, s, AlphaWeightTable()[at], CombinedAlphaTable()[at]);
}

// Premultiplied source over the destination: colour min(255, s + scale(d, 255 - sa)).
inline std::uint32_t PremulColour(std::uint32_t d, std::uint32_t s, std::uint32_t alpha) {
  const std::uint32_t inv = 255 - Alpha(s);
  return Colour(d, s, alpha,
                [inv](std::uint32_t a, std::uint32_t b) { return Min255(b + Scale(a, inv)); });
}
inline std::uint32_t PremulAlphaOf(std::uint32_t d, std::uint32_t s) {
  const std::uint32_t sa = Alpha(s), da = Alpha(d);
  return Min255(da + sa - Scale(sa, da));
}
inline std::uint32_t PremulOnPremul(std::uint32_t d, std::uint32_t s) {
  return PremulColour(d, s, PremulAlphaOf(d, s));
}
// The straight-alpha colour premultiplied by a, with alpha a.
inline std::uint32_t Premultiplied(std::uint32_t s, std::uint32_t a) {
  return Pack(Scale(Ch(s, 0), a), Scale(Ch(s, 1), a), Scale(Ch(s, 2), a), a);
}
// The Mmx-class premultiplied colour: min(255, s + d - scale(d, sa)).
inline std::uint32_t PremulMmx(std::uint32_t d, std::uint32_t s, std::uint32_t alpha) {
  const std::uint32_t sa = Alpha(s);
  return Colour(d, s, alpha,
                [sa](std::uint32_t a, std::uint32_t b) { return Min255(b + a - Scale(a, sa)); });
}

}  // namespace blend_pixel
