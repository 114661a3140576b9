// Views of an image's pixels for one drawing call, and the per-pixel operations that the
// image's own row loops combine pixels with.
//
// Surface<PixelARGB> views an image whose alpha byte is coverage, Surface<PixelXRGB> one whose
// alpha byte means nothing; the pixel type only chooses, at compile time, which loop and
// operation run. A view owns nothing and never outlives the call.
//
// S[a][c] = floor(a c / 255) and I[a][c] = floor(c (255 - a) / 255) are AlphaScaleTable and
// AlphaInverseTable (weight first). PackedLerp(d, s, w) = clamp(d + 2 floor((s - d) w / 512))
// to 0..255, the arithmetic of packed 16-bit high multiplies.
#pragma once
#include <cstdint>

#include "raster/blend_pixel.h"
#include "raster/blend_tables.h"
#include "raster/geometry.h"

struct PixelARGB {};
struct PixelXRGB {};

class SurfaceBase {
 public:
  SurfaceBase(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
              std::uint32_t* const* rows)
      : pixels_(pixels),
        bounds_{0, 0, width, height},
        size_{width, height},
        pitch_(pitch),
        rows_(rows) {}
  std::int32_t GetPitch() const { return pitch_; }
  const BgRect* GetRect() const { return &bounds_; }
  const BgSize* GetSize() const { return &size_; }
  std::uint32_t* Pixels() const { return pixels_; }
  std::uint32_t* const* Rows() const { return rows_; }
  std::uint32_t* Row(std::int32_t y) const {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels_) +
                                            static_cast<std::intptr_t>(y) * pitch_);
  }

 private:
  std::uint32_t* pixels_;
  BgRect bounds_;
  BgSize size_;
  std::int32_t pitch_;
  std::uint32_t* const* rows_;
};

template <class Pixel>
class Surface : public SurfaceBase {
 public:
  using SurfaceBase::SurfaceBase;
};

namespace pixel_op {

using blend_pixel::Ch;
using blend_pixel::Pack;
inline std::uint32_t S(std::uint32_t a, std::uint32_t c) { return AlphaScaleTable()[a * 256 + c]; }
inline std::uint32_t I(std::uint32_t a, std::uint32_t c) {
  return AlphaInverseTable()[a * 256 + c];
}

inline std::uint32_t PackedLerp(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
  const std::int32_t diff = static_cast<std::int32_t>(s) - static_cast<std::int32_t>(d);
  const std::int32_t v =
      static_cast<std::int32_t>(d) + 2 * ((diff * static_cast<std::int32_t>(w)) >> 9);
  return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline std::uint32_t PackedLerpPixel(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
  return Pack(PackedLerp(Ch(d, 0), Ch(s, 0), w), PackedLerp(Ch(d, 1), Ch(s, 1), w),
              PackedLerp(Ch(d, 2), Ch(s, 2), w), PackedLerp(Ch(d, 3), Ch(s, 3), w));
}

// Colour bytes I[w][d] + S[w][s], the alpha byte of d.
inline std::uint32_t MixColour(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
  return Pack(I(w, Ch(d, 0)) + S(w, Ch(s, 0)), I(w, Ch(d, 1)) + S(w, Ch(s, 1)),
              I(w, Ch(d, 2)) + S(w, Ch(s, 2)), d >> 24);
}

// Over a destination with alpha, the source weighing aS.
inline void OverAlphaCore(std::uint32_t* dst, std::uint32_t src, std::uint32_t aS) {
  const std::uint32_t d = *dst;
  const std::uint32_t aD = S(d >> 24, 255 - aS);
  const std::uint32_t t = aS + aD;
  if (t == 0) {
    *dst = d & 0x00FFFFFF;
    return;
  }
  const std::uint32_t ws = aS * 255 / t, wd = aD * 255 / t;
  *dst = Pack(S(ws, Ch(src, 0)) + S(wd, Ch(d, 0)), S(ws, Ch(src, 1)) + S(wd, Ch(d, 1)),
              S(ws, Ch(src, 2)) + S(wd, Ch(d, 2)), t);
}

}  // namespace pixel_op

// Source with alpha over a destination whose alpha is not coverage; destination alpha kept.
inline void BlendPixelOverOpaque(std::uint32_t* dst, const std::uint32_t* src,
                                 std::uint32_t opacity) {
  *dst = pixel_op::MixColour(*dst, *src, pixel_op::S(*src >> 24, opacity & 0xFF));
}
inline void BlendPixelOverAlphaOpa(std::uint32_t* dst, const std::uint32_t* src,
                                   std::uint32_t opacity) {
  pixel_op::OverAlphaCore(dst, *src, pixel_op::S(opacity & 0xFF, *src >> 24));
}
// The source's alpha byte is not read.
inline void BlendPixelColorOverAlpha(std::uint32_t* dst, const std::uint32_t* src,
                                     std::uint32_t alpha) {
  pixel_op::OverAlphaCore(dst, *src, alpha & 0xFF);
}
inline void BlendPixelOverAlpha(std::uint32_t* dst, const std::uint32_t* src) {
  pixel_op::OverAlphaCore(dst, *src, *src >> 24);
}
inline void BlendPixelOverAlphaOpaqueSrc(std::uint32_t* dst, const std::uint32_t* src) {
  *dst = 0xFF000000u | (*src & 0x00FFFFFFu);
}
// Source colour scaled by its alpha and the opacity, added with saturation; alpha kept.
inline void BlendPixelColorAdd(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t weight) {
  using namespace pixel_op;
  const std::uint32_t s = *src, d = *dst, e = weight & 0xFF;
  auto add = [&](int k) {
    const std::uint32_t v = Ch(d, k) + S(e, Ch(s, k));
    return v > 255 ? 255u : v;
  };
  *dst = Pack(add(0), add(1), add(2), d >> 24);
}
inline void BlendPixelAddOpa(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t opacity) {
  BlendPixelColorAdd(dst, src, pixel_op::S(*src >> 24, opacity & 0xFF));
}
// All four channels toward src by an even weight below 255, then alpha 0.
inline void LerpPixelMmx(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t weight) {
  const std::uint32_t w = 2 * ((255 * (weight & 0xFF)) / 512);
  *dst = pixel_op::PackedLerpPixel(*dst, *src, w) & 0x00FFFFFF;
}
inline void BilinearPixelMmx(std::uint32_t* dst, std::uint32_t p00, std::uint32_t p10,
                             std::uint32_t p01, std::uint32_t p11, std::uint32_t fx,
                             std::uint32_t fy, std::uint32_t opacity) {
  using pixel_op::PackedLerpPixel;
  const std::uint32_t top = PackedLerpPixel(p00, p10, fx), bottom = PackedLerpPixel(p01, p11, fx);
  *dst = PackedLerpPixel(*dst, PackedLerpPixel(top, bottom, fy), opacity);
}
namespace pixel_op {
inline void BilinearOfLaid(std::uint32_t* dst, std::uint32_t c00, std::uint32_t c10,
                           std::uint32_t c01, std::uint32_t c11, std::uint32_t fx,
                           std::uint32_t fy) {
  LerpPixelMmx(&c00, &c10, fx);
  LerpPixelMmx(&c01, &c11, fx);
  LerpPixelMmx(&c00, &c01, fy);
  *dst = c00;
}
}  // namespace pixel_op
inline void BilinearPixelOver(std::uint32_t* dst, std::uint32_t p00, std::uint32_t p10,
                              std::uint32_t p01, std::uint32_t p11, std::uint32_t fx,
                              std::uint32_t fy) {
  using pixel_op::PackedLerpPixel;
  const std::uint32_t d = *dst;
  pixel_op::BilinearOfLaid(dst, PackedLerpPixel(d, p00, p00 >> 24),
                           PackedLerpPixel(d, p10, p10 >> 24), PackedLerpPixel(d, p01, p01 >> 24),
                           PackedLerpPixel(d, p11, p11 >> 24), fx, fy);
}
inline void BilinearPixelOverOpa(std::uint32_t* dst, std::uint32_t p00, std::uint32_t p10,
                                 std::uint32_t p01, std::uint32_t p11, std::uint32_t fx,
                                 std::uint32_t fy, std::uint32_t opacity) {
  std::uint32_t c[4] = {*dst, *dst, *dst, *dst};
  const std::uint32_t p[4] = {p00, p10, p01, p11};
  for (int k = 0; k < 4; ++k) BlendPixelOverOpaque(&c[k], &p[k], opacity);
  pixel_op::BilinearOfLaid(dst, c[0], c[1], c[2], c[3], fx, fy);
}
