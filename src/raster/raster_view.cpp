/*
 * Copies and blends rectangles between RasterViews. Both entry points clip through Clip, which
 * trims the rectangle to the source and then to the destination, moving the paired corner with
 * each cut. They then walk the rows by byte pitch, giving each row to a PixelKernels() kernel or
 * to memmove. Blt sends the opaque plain copy to CopyRect.
 */
#include "raster/raster_view.h"

#include <cstring>

#include "raster/pixel_kernels.h"

namespace {

struct Span {
  std::uint32_t* dst;
  const std::uint32_t* src;
  std::int32_t width, height;
  std::int32_t dstY, srcY;
};

// Clips the source rectangle to both views, pairing source and destination pixels as unclipped.
bool Clip(const RasterView& d, const RasterView& s, std::int32_t x, std::int32_t y, BgRect r,
          Span* out) {
  // 64-bit edges: positions near the limits of 32 bits must not wrap.
  std::int64_t X = x, Y = y, l = r.left, t = r.top, rt = r.right, b = r.bottom;
  // A left edge before the source's start moves the destination too: l = -3 with x = 10 becomes l
  // = 0, X = 13.
  if (l < 0) X -= l, l = 0;
  if (rt > s.width) rt = s.width;
  if (l >= rt) return false;
  if (t < 0) Y -= t, t = 0;
  if (b > s.height) b = s.height;
  if (t >= b) return false;
  const std::int64_t right = X + (rt - l), bottom = Y + (b - t);
  // Destination cuts feed back into the source rectangle: X = -4 moves l right by 4.
  if (X < 0) l -= X, X = 0;
  if (right > d.width) rt -= right - d.width;
  if (l >= rt) return false;
  if (Y < 0) t -= Y, Y = 0;
  if (bottom > d.height) b -= bottom - d.height;
  if (t >= b) return false;
  out->width = static_cast<std::int32_t>(rt - l);
  out->height = static_cast<std::int32_t>(b - t);
  out->dstY = static_cast<std::int32_t>(Y);
  out->srcY = static_cast<std::int32_t>(t);
  out->dst = d.Row(static_cast<std::int32_t>(Y)) + X;
  out->src = s.Row(static_cast<std::int32_t>(t)) + l;
  return true;
}

// Pitches are in bytes and may be negative.
inline std::uint32_t* Advance(std::uint32_t* p, std::int32_t pitch) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(p) + pitch);
}
inline const std::uint32_t* Advance(const std::uint32_t* p, std::int32_t pitch) {
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(p) + pitch);
}

}  // namespace

bool RasterView::CopyRect(std::int32_t x, std::int32_t y, const RasterView& source, BgRect rect,
                          std::int32_t planes) {
  Span sp;
  if (!Clip(*this, source, x, y, rect, &sp)) return false;
  BlendRowFn row = nullptr;
  // Plane 1 uses the keep-alpha copy kernel, plane 2 the alpha-plane row and plane 3 memmove; any
  // other value returns true without drawing.
  if (planes == 1)
    row = PixelKernels().blendKeep[0];
  else if (planes == 2)
    row = PixelKernels().copyAlphaPlaneRow;
  else if (planes != 3)
    return true;
  std::int32_t dp = pitch, spch = source.pitch;
  // Rows of one view moving down are copied from the last up.
  if (&source == this && sp.dstY > sp.srcY) {
    sp.dst = Advance(sp.dst, (sp.height - 1) * dp);
    sp.src = Advance(sp.src, (sp.height - 1) * spch);
    dp = -dp;
    spch = -spch;
  }
  for (std::int32_t k = 0; k < sp.height; ++k) {
    if (row)
      row(sp.dst, sp.src, sp.width);
    else
      std::memmove(sp.dst, sp.src, static_cast<std::size_t>(sp.width) * 4);
    sp.dst = Advance(sp.dst, dp);
    sp.src = Advance(sp.src, spch);
  }
  return true;
}

bool RasterView::Blt(std::int32_t x, std::int32_t y, const RasterView& source, BgRect rect,
                     std::int32_t mode, std::int32_t opacity, bool keepAlpha) {
  // The kernels index their tables by the opacity: keep it a byte. 0 stays "nothing".
  if (opacity > 255) opacity = 255;
  if (opacity <= 0) return false;
  if (opacity == 255 && mode == BLEND_COPY && !keepAlpha) return CopyRect(x, y, source, rect, 3);
  Span sp;
  if (!Clip(*this, source, x, y, rect, &sp)) return false;
  const std::uint32_t m = static_cast<std::uint32_t>(mode);
  // The unsigned cast turns negative modes into large ones, so one comparison rejects them along
  // with modes above 31.
  if (m > 31 || m == BLEND_NONE) return true;
  // These modes have no keep variants.
  if (m == 1 || m == 3 || m == 12 || m == 14 || m == 15) keepAlpha = false;
  const PixelKernelSlots& k = PixelKernels();
  BlendRowFn row = nullptr;
  BlendRowOpaFn rowOpa = nullptr;
  if (opacity == 255)
    row = m == 15 ? k.blend[1] : keepAlpha ? k.blendKeep[m] : k.blend[m];
  else
    rowOpa = keepAlpha ? k.blendKeepOpa[m] : k.blendOpa[m];
  if (!row && !rowOpa) return true;  // a family whose kernels are not in this build
  for (std::int32_t r = 0; r < sp.height; ++r) {
    if (row)
      row(sp.dst, sp.src, sp.width);
    else
      rowOpa(sp.dst, sp.src, sp.width, opacity);
    sp.dst = Advance(sp.dst, pitch);
    sp.src = Advance(sp.src, source.pitch);
  }
  return true;
}
