// The image's box blur and the view operation behind it.
#include <climits>

#include "raster/bg.h"
#include "raster/blur.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"

bool RasterView::BoxBlur(BgRect rect, BgRect kernel, bool alphaWeighted) {
  return BoxBlurPixels(pixels, pitch, width, height, rect, kernel, alphaWeighted,
                       PixelKernels().boxBlur);
}

HRESULT VeskBg::Blur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
                     const BgRect* rect) {
  opaque_ = 0;
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  if (!GetPixels()) return S_OK;
  // A reach of INT32_MIN has no negation; its stand-in keeps the window's side (and refusal).
  auto negate = [](std::int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; };
  RasterView view{GetPixels(), GetPitch(), w, h};
  view.BoxBlur(rect ? *rect : BgRect{0, 0, w, h}, BgRect{negate(left), negate(up), right, down},
               HasAlpha());
  return S_OK;
}
