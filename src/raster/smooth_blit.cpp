/*
 * Bilinear stretched blits of 32-bit pixels. ComputeSmoothGeometry turns the position, optional
 * size, source rectangle and clip into a clipped destination rectangle and, per axis, a 16.16
 * stepping split into a whole step, a remainder and an error term; when the extents match it only
 * flags the draw as unstretched. DrawStretched walks the source by those terms and builds
 * per-column sample indices and fractions once. It then mixes each destination row with a cached
 * two-pass path for sources without alpha, or with a per-row function for alpha sources, using
 * portable, SSE2 or AVX2 kernels. DrawSmooth and BltSmooth are the entry points.
 */
#include "raster/smooth_blit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "raster/bg_draw.h"
#include "raster/pixel_kernels.h"
#include "raster/surface.h"

namespace {

using I64 = std::int64_t;

// first is the first destination coordinate after clipping, count the pixels to draw, pos the
// 16.16 source position of that first pixel, and step the signed 16.16 source advance per
// destination pixel.
struct Axis {
  I64 first, count, pos, step;
};

// One axis of the set-up: destination edges lo..hi (positive extent), clip edges, source edges.
bool SetupAxis(I64 lo, I64 hi, I64 clipLo, I64 clipHi, I64 srcLo, I64 srcHi, bool mirrored,
               I64 step, Axis& a) {
  a.step = mirrored ? -step : step;
  // Pixels clipped off the low edge advance the start by skip steps. Example: lo = -3, clipLo = 0
  // and step 32768 give skip 3, first 0 and pos = srcLo × 65536 + 98304, which is 1.5 pixels in. A
  // mirrored walk starts at srcHi × 65536 - 1, the last source pixel.
  const I64 skip = lo < clipLo ? clipLo - lo : 0;
  a.first = lo + skip;
  a.pos = mirrored ? srcHi * 65536 - 1 + skip * a.step : srcLo * 65536 + skip * a.step;
  // count is zero or negative when the clip's high edge lies at or before first; the axis then
  // draws nothing.
  a.count = std::min(hi, clipHi) - a.first;
  return a.count > 0;
}

bool Fits(I64 v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

bool ComputeSmoothGeometry(BlitGeometry& g, const ImageView& dst, const ImageView& src,
                           std::int32_t x, std::int32_t y, const BgRect* srcRect,
                           const BgSize* size, const BgRect* clip) {
  // Null pixels or an empty source draw nothing. A null clip means the whole destination, a null
  // source rectangle the whole source, and a null size the destination's own width and height
  // measured from x, y.
  if (!dst.pixels || !src.pixels || src.width <= 0 || src.height <= 0) return false;
  BgRect c = clip ? *clip : BgRect{0, 0, dst.width, dst.height};
  const BgRect r = srcRect ? *srcRect : BgRect{0, 0, src.width, src.height};
  I64 dl = x, dt = y;
  I64 dr = I64{x} + (size ? size->width : dst.width);
  I64 db = I64{y} + (size ? size->height : dst.height);
  I64 sl = r.left, st = r.top, sr = r.right, sb = r.bottom;
  const I64 wd = dr - dl, hd = db - dt, ws = sr - sl, hs = sb - st;
  if (wd == 0 || hd == 0 || ws == 0 || hs == 0) return false;
  // Equal signed extents mean the same size and direction. Only the unstretched flag is set, with
  // no clipping, and the caller switches to the unstretched loops.
  if (wd == ws && hd == hs) {
    g.unstretched = 1;
    return true;
  }
  g.unstretched = 0;
  c.left = std::max(c.left, 0);
  c.top = std::max(c.top, 0);
  c.right = std::min(c.right, dst.width);
  c.bottom = std::min(c.bottom, dst.height);
  // An axis mirrors when exactly one of its destination and source extents is negative. After the
  // swaps every edge pair runs low to high.
  const bool mirrorX = (wd < 0) != (ws < 0), mirrorY = (hd < 0) != (hs < 0);
  if (wd < 0) std::swap(dl, dr);
  if (hd < 0) std::swap(dt, db);
  if (ws < 0) std::swap(sl, sr);
  if (hs < 0) std::swap(st, sb);
  const I64 aws = std::abs(ws), ahs = std::abs(hs), awd = std::abs(wd), ahd = std::abs(hd);
  // 16.16 steps must fit 32 bits; so must every position the set-up hands the stepping.
  const I64 xStep = aws * 65536 / awd, yStep = ahs * 65536 / ahd;
  if (!Fits(xStep) || !Fits(yStep)) return false;
  Axis ax, ay;
  if (!SetupAxis(dl, dr, c.left, c.right, sl, sr, mirrorX, xStep, ax)) return false;
  if (!SetupAxis(dt, db, c.top, c.bottom, st, sb, mirrorY, yStep, ay)) return false;
  if (!Fits(ax.pos) || !Fits(ay.pos)) return false;
  g.dst = BgRect{static_cast<std::int32_t>(ax.first), static_cast<std::int32_t>(ay.first),
                 static_cast<std::int32_t>(ax.first + ax.count),
                 static_cast<std::int32_t>(ay.first + ay.count)};
  // left and top hold the integer start column and row; right and bottom are the normalised source
  // edges.
  g.src = BgRect{static_cast<std::int32_t>(ax.pos >> 16), static_cast<std::int32_t>(ay.pos >> 16),
                 static_cast<std::int32_t>(sr), static_cast<std::int32_t>(sb)};
  // The shift floors. A mirrored step of -21845 gives xStep -1 and remainder 21845, so each pixel
  // moves -1 column plus 21845 / 65536, a net -2/3.
  g.xStep = static_cast<std::int32_t>(ax.step >> 16);
  g.yStep = static_cast<std::int32_t>(ay.step >> 16);
  g.xRemainder = static_cast<std::int32_t>(std::abs(ax.step) & 65535);
  g.yRemainder = static_cast<std::int32_t>(std::abs(ay.step) & 65535);
  // The error is the fraction of the start position (of its negation when stepping backwards)
  // minus 65536, so it lies in -65536 … -1. DrawStretched adds the remainder to it and carries one
  // column whenever it reaches 0.
  g.xError = static_cast<std::int32_t>(((ax.step < 0 ? -ax.pos : ax.pos) & 65535) - 65536);
  g.yError = static_cast<std::int32_t>(((ay.step < 0 ? -ay.pos : ay.pos) & 65535) - 65536);
  g.xDivisor = g.yDivisor = 65536;
  return true;
}

namespace {

using pixel_op::PackedLerpPixel;

// Mixes the upper pair and the lower pair across by fx, then the two results down by fy. The
// opacity argument plays no part.
void RowCopy(std::uint32_t* dst, const SmoothRow& r, std::int32_t) {
  for (std::int32_t i = 0; i < r.count; ++i) {
    const std::uint32_t top = PackedLerpPixel(r.upper[r.left[i]], r.upper[r.right[i]], r.fx[i]);
    const std::uint32_t bottom = PackedLerpPixel(r.lower[r.left[i]], r.lower[r.right[i]], r.fx[i]);
    dst[i] = PackedLerpPixel(top, bottom, static_cast<std::uint32_t>(r.fy));
  }
}
// The opacity and alpha rows pass the four samples and both weights to one per-pixel function for
// each destination pixel.
void RowOpacity(std::uint32_t* dst, const SmoothRow& r, std::int32_t o) {
  for (std::int32_t i = 0; i < r.count; ++i)
    BilinearPixelMmx(dst + i, r.upper[r.left[i]], r.upper[r.right[i]], r.lower[r.left[i]],
                     r.lower[r.right[i]], r.fx[i], static_cast<std::uint32_t>(r.fy),
                     static_cast<std::uint32_t>(o));
}
void RowAlpha(std::uint32_t* dst, const SmoothRow& r, std::int32_t) {
  for (std::int32_t i = 0; i < r.count; ++i)
    BilinearPixelOver(dst + i, r.upper[r.left[i]], r.upper[r.right[i]], r.lower[r.left[i]],
                      r.lower[r.right[i]], r.fx[i], static_cast<std::uint32_t>(r.fy));
}
void RowAlphaOpacity(std::uint32_t* dst, const SmoothRow& r, std::int32_t o) {
  for (std::int32_t i = 0; i < r.count; ++i)
    BilinearPixelOverOpa(dst + i, r.upper[r.left[i]], r.upper[r.right[i]], r.lower[r.left[i]],
                         r.lower[r.right[i]], r.fx[i], static_cast<std::uint32_t>(r.fy),
                         static_cast<std::uint32_t>(o));
}

// Mixes one source row's samples across for every destination column. In the two-pass path this
// runs once for each source row that DrawStretched needs.
void Horizontal(std::uint32_t* out, const std::uint32_t* row, std::int32_t,
                const std::int32_t* left, const std::int32_t* right, const std::uint8_t* fx,
                std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) out[i] = PackedLerpPixel(row[left[i]], row[right[i]], fx[i]);
}
void Vertical(std::uint32_t* dst, const std::uint32_t* upper, const std::uint32_t* lower,
              std::int32_t fy, std::int32_t count, std::int32_t opacity, bool copy) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t v = PackedLerpPixel(upper[i], lower[i], static_cast<std::uint32_t>(fy));
    // Copy writes the vertical mix; otherwise the destination moves toward the mix by opacity.
    dst[i] = copy ? v : PackedLerpPixel(dst[i], v, static_cast<std::uint32_t>(opacity));
  }
}

}  // namespace

const SmoothPasses& PortableSmoothPasses() {
  static const SmoothPasses p = {Horizontal, Vertical};
  return p;
}

// ALPHA_OPACITY, and any value outside the enum, falls to the default.
SmoothRowFn PortableSmoothRow(SmoothOp op) {
  switch (op) {
    case SmoothOp::COPY: return RowCopy;
    case SmoothOp::OPACITY: return RowOpacity;
    case SmoothOp::ALPHA: return RowAlpha;
    default: return RowAlphaOpacity;
  }
}

namespace {

// The stretched draw of a geometry the smooth set-up filled.
void DrawStretched(const BlitGeometry& g, const ImageView& dst, const ImageView& src, SmoothOp op,
                   std::int32_t opacity, IsaLevel isa) {
  const bool useSse2 = isa >= IsaLevel::SSE2;
  const std::int32_t columns = g.dst.right - g.dst.left, rows = g.dst.bottom - g.dst.top;
  // Columns with a right neighbour: n = min(columns, m) when the step has a fraction.
  I64 n = columns;
  if (g.xRemainder != 0) {
    const I64 den = I64{g.xStep} * 65536 + g.xRemainder;
    // m counts the columns whose sample lies at or before source column width - 2. Example: width
    // 100, start 0, error -65536 and step 21845 give m = 99 × 65536 / 21845 = 297. From column 297
    // on the sample sits on column 99, the last one, so right repeats left.
    const I64 m = ((I64{src.width} - 2 - g.src.left) * 65536 - g.xError) / den;
    n = std::min(n, m);
  }
  std::vector<std::int32_t> left(static_cast<std::size_t>(columns)), right(left.size());
  std::vector<std::uint8_t> fx(left.size());
  {
    I64 col = g.src.left, err = g.xError;
    // Each column first adds the remainder; a non-negative error carries one column and drops by
    // 65536. fx is the high byte of err + 65536. With remainder 21845 from -65536, the first three
    // columns get fx 85, 170 and 255 on column 0, and the fourth gets 85 on column 1.
    for (std::int32_t i = 0; i < columns; ++i) {
      err += g.xRemainder;
      if (err >= 0) { ++col; err -= 65536; }
      fx[i] = static_cast<std::uint8_t>((err >> 8) & 255);
      left[i] = static_cast<std::int32_t>(std::clamp<I64>(col, 0, src.width - 1));
      right[i] = i < n ? static_cast<std::int32_t>(std::clamp<I64>(col + 1, 0, src.width - 1)) : left[i];
      col += g.xStep;
    }
  }
  I64 row = g.src.top, err = g.yError;
  // Sources without alpha take the two-pass path. mixed holds the horizontal mixes of at most two
  // source rows, and cached records which rows they are.
  if (op == SmoothOp::COPY || op == SmoothOp::OPACITY) {
    const SmoothPasses& passes = isa >= IsaLevel::AVX2 ? Avx2SmoothPasses()
                                 : useSse2             ? Sse2SmoothPasses()
                                                       : PortableSmoothPasses();
    std::vector<std::uint32_t> mixed(2 * static_cast<std::size_t>(columns));
    std::int32_t cached[2] = {-1, -1};
    // Two cached rows; the slot of the row the caller still holds is never reused.
    auto mixedRow = [&](std::int32_t r, int keep) -> int {
      for (int k = 0; k < 2; ++k)
        if (cached[k] == r) return k;
      // A keep of -1, meaning no slot needs protecting, fills slot 0.
      const int slot = keep == 0 ? 1 : 0;
      passes.horizontal(mixed.data() + slot * columns, src.Row(r), src.width, left.data(),
                        right.data(), fx.data(), columns);
      cached[slot] = r;
      return slot;
    };
    for (std::int32_t j = 0; j < rows; ++j) {
      err += g.yRemainder;
      if (err >= 0) { ++row; err -= 65536; }
      const std::int32_t upper = static_cast<std::int32_t>(std::clamp<I64>(row, 0, src.height - 1));
      const std::int32_t lower = static_cast<std::int32_t>(std::clamp<I64>(row + 1, 0, src.height - 1));
      // Upper is looked up while protecting the slot that already holds lower, then lower while
      // protecting upper's slot. When the walk moves down one row, the old lower is the new upper
      // and is already cached, so only one new horizontal mix is computed; a repeated row pair
      // costs none.
      const int su = mixedRow(upper, cached[0] == lower ? 0 : (cached[1] == lower ? 1 : -1));
      const int sl = mixedRow(lower, su);
      const std::uint32_t* hu = mixed.data() + su * columns;
      const std::uint32_t* hl = mixed.data() + sl * columns;
      // fy is the high byte of the row fraction, just as fx is for columns. COPY writes the mix,
      // while OPACITY blends it into the destination by opacity.
      passes.vertical(dst.Row(g.dst.top + j) + g.dst.left, hu, hl, static_cast<std::int32_t>((err >> 8) & 255),
                      columns, opacity, op == SmoothOp::COPY);
      // The whole rows of the step are added here; the remainder was added at the top of the loop.
      row += g.yStep;
    }
    return;
  }
  // Alpha sources mix each destination row straight from its two source rows, with no cache.
  const SmoothRowFn rowFn = isa >= IsaLevel::AVX2 ? Avx2SmoothRow(op)
                            : useSse2             ? Sse2SmoothRow(op)
                                                  : PortableSmoothRow(op);
  for (std::int32_t j = 0; j < rows; ++j) {
    err += g.yRemainder;
    if (err >= 0) { ++row; err -= 65536; }
    const std::int32_t upper = static_cast<std::int32_t>(std::clamp<I64>(row, 0, src.height - 1));
    const std::int32_t lower = static_cast<std::int32_t>(std::clamp<I64>(row + 1, 0, src.height - 1));
    const SmoothRow r{src.Row(upper), src.Row(lower), left.data(), right.data(), fx.data(),
                      static_cast<std::int32_t>((err >> 8) & 255), columns, src.width};
    rowFn(dst.Row(g.dst.top + j) + g.dst.left, r, opacity);
    row += g.yStep;
  }
}

}  // namespace

void DrawSmooth(const ImageView& dst, const ImageView& src, SmoothOp op, std::int32_t x,
                std::int32_t y, std::int32_t opacity, const BgRect* srcRect, const BgSize* size,
                const BgRect* clip, IsaLevel isa) {
  BlitGeometry g;
  // An unusable or fully clipped geometry draws nothing.
  if (!ComputeSmoothGeometry(g, dst, src, x, y, srcRect, size, clip)) return;
  if (!g.unstretched) {
    DrawStretched(g, dst, src, op, opacity, isa);
    return;
  }
  switch (op) {
    // For equal extents the geometry holds only the flag, so the row loops get the original
    // arguments.
    case SmoothOp::COPY: BltRowsCopy(dst, src, x, y, srcRect, size, clip); break;
    case SmoothOp::OPACITY: BltRowsOpacity(dst, src, x, y, opacity, srcRect, size, clip); break;
    default: break;  // the alpha forms are handed over by BltSmooth, which has the image
  }
}

void BltSmooth(VeskBg& image, const ImageView& d, const ImageView& s, bool srcAlpha,
               std::int32_t x, std::int32_t y, std::int32_t o, const BgRect* srcRect,
               const BgSize* size, const BgRect* clip) {
  BlitGeometry g;
  if (!ComputeSmoothGeometry(g, d, s, x, y, srcRect, size, clip)) return;
  if (g.unstretched) {
    // Matching extents go to BltNormal, alpha sources included.
    BltNormal(image, d, s, srcAlpha, x, y, o, srcRect, size, clip);
    return;
  }
  // Example: a source without alpha at o = 128 takes OPACITY and at 255 COPY; an alpha source at
  // 255 takes ALPHA.
  const SmoothOp op = srcAlpha ? (o == 255 ? SmoothOp::ALPHA : SmoothOp::ALPHA_OPACITY)
                               : (o == 255 ? SmoothOp::COPY : SmoothOp::OPACITY);
  // The kernels follow the pixel library's instruction set, not one chosen by the caller as
  // DrawSmooth allows.
  DrawStretched(g, d, s, op, o, PixelLibraryIsa());
}
