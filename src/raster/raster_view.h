// A view of 32-bit pixels that someone else owns: pixel (x, y) lies at
// pixels + y * pitch + 4 * x bytes (pitch negative for bottom-up rows). Views are copied freely.
#pragma once
#include <cstdint>

#include "raster/geometry.h"

// Blend modes of RasterView::Blt.
enum BlendMode : std::int32_t {
  BLEND_COPY = 0,
  BLEND_COPY_OPAQUE = 1,
  BLEND_ALPHA = 2,
  BLEND_ALPHA_ON_ALPHA = 3,
  BLEND_ADD = 4,
  BLEND_SUBTRACT = 5,
  BLEND_MULTIPLY = 6,
  BLEND_DODGE = 7,
  BLEND_DARKEN = 8,
  BLEND_LIGHTEN = 9,
  BLEND_SCREEN = 10,
  BLEND_PREMUL_ALPHA = 11,
  BLEND_PREMUL_ON_PREMUL = 12,
  BLEND_NONE = 13,
  BLEND_ALPHA_ON_PREMUL = 14,
  BLEND_COPY_ON_PREMUL = 15,
  BLEND_LAYER_NORMAL = 16,
  BLEND_LAYER_ADD = 17,
  BLEND_LAYER_SUBTRACT = 18,
  BLEND_LAYER_MULTIPLY = 19,
  BLEND_LAYER_SCREEN = 20,
  BLEND_LAYER_OVERLAY = 21,
  BLEND_LAYER_HARD_LIGHT = 22,
  BLEND_LAYER_SOFT_LIGHT = 23,
  BLEND_LAYER_DODGE = 24,
  BLEND_LAYER_SCALED_DODGE = 25,
  BLEND_LAYER_BURN = 26,
  BLEND_LAYER_LIGHTEN = 27,
  BLEND_LAYER_DARKEN = 28,
  BLEND_LAYER_DIFFERENCE = 29,
  BLEND_LAYER_SCALED_DIFFERENCE = 30,
  BLEND_LAYER_EXCLUSION = 31,
};

struct RasterView {
  std::uint32_t* pixels;
  std::int32_t pitch;
  std::int32_t width;
  std::int32_t height;

  // Copies rect of source to (x, y) of this view, clipped to both views: planes 1 the colour
  // bytes, 2 the alpha byte, 3 whole pixels (any other value copies nothing). Correct when
  // source is this very view and the rectangles overlap. False when the clipped rectangle is
  // empty.
  bool CopyRect(std::int32_t x, std::int32_t y, const RasterView& source, BgRect rect,
                std::int32_t planes);
  // Draws rect of source at (x, y) in the mode, clipped to both views, through the mode's row
  // kernel slot. The opacity is clamped to 0..255; 0 draws nothing and returns false. Modes
  // above 31, negative, and 13 draw nothing. False when the clipped rectangle is empty.
  bool Blt(std::int32_t x, std::int32_t y, const RasterView& source, BgRect rect,
           std::int32_t mode, std::int32_t opacity, bool keepAlpha);
  // Draws srcRect of source scaled into dstRect (a reversed extent mirrors that axis), clipped
  // to clip and to this view, in modes 0-3, 11, 12, 14, 15 with nearest sampling, or bilinear
  // (stretchType bits 0-3 not 0) in modes 0 and 11 without keep; bit 0x10 lets bilinear samples
  // reach past srcRect up to the source view's border. Equal extents go to Blt. False when an
  // extent is 0 or the clipped span is empty, and on the scaled path when an extent is 32768 or
  // more or srcRect is not inside the source view (nothing drawn); true after drawing and for
  // modes without a stretch kernel (nothing drawn). The opacity is clamped to 0..255; 255 is
  // opaque, and 0 still draws on the scaled path.
  bool StretchBlt(BgRect clip, BgRect dstRect, const RasterView& source, BgRect srcRect,
                  std::int32_t mode, std::int32_t opacity, bool keepAlpha, std::uint32_t stretchType);
  // Box blur in place of rect (clipped to the view) with the window kernel {left, top, right,
  // bottom} of inclusive offsets; see BoxBlurPixels. Alpha-weighted or by colour.
  bool BoxBlur(BgRect rect, BgRect kernel, bool alphaWeighted);
  bool BoxBlurColor(BgRect rect, BgRect kernel) { return BoxBlur(rect, kernel, false); }
  bool BoxBlurAlpha(BgRect rect, BgRect kernel) { return BoxBlur(rect, kernel, true); }

  std::uint32_t* Row(std::int32_t y) const {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                            static_cast<std::intptr_t>(y) * pitch);
  }
};
