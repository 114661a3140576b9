#include "raster/nearest_blit.h"

#include <algorithm>

namespace {

using I64 = std::int64_t;

bool FitsInt32(I64 v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The error term and the source edge after a left (or top) clip of k destination pixels: where
// the walk of the whole row (or column) stands after its first k pixels, so that a picture drawn
// piece by piece under clips (a dirty rectangle at a time) samples what one whole draw samples.
// Over k pixels the source passes Ws k; the walk, whose error starts one below -Wd, moves on one
// unit only once that passes a multiple of Wd, not when it reaches one, unless each pixel steps
// whole units (remainder 0): q = floor(Ws k / Wd), one less in that case; error := Ws k - Wd - Wd q.
void ClipStretchEdge(I64 k, I64 wd, I64 ws, I64& error, I64& srcEdge) {
  error = -wd;
  if (k <= 0) return;
  const __int128 passed = static_cast<__int128>(ws) * k;
  __int128 q = passed / wd;
  if (passed % wd == 0 && ws % wd != 0) --q;
  if (q > 0) {
    const __int128 moved = static_cast<__int128>(srcEdge) + q;
    srcEdge = moved > INT64_MAX / 2 ? INT64_MAX / 2 : static_cast<I64>(moved);
  }
  error = static_cast<I64>(passed - wd - static_cast<__int128>(wd) * q);
}

}  // namespace

bool SetupNearestGeometry(BlitGeometry& g, const ImageView& dst, const ImageView& src,
                          std::int32_t x, std::int32_t y, const BgRect* srcRect,
                          const BgSize* size, const BgRect* clip) {
  if (!dst.pixels || !src.pixels || dst.width <= 0 || dst.height <= 0 || src.width <= 0 ||
      src.height <= 0)
    return false;
  const BgRect whole{0, 0, src.width, src.height};
  const BgRect r = srcRect ? *srcRect : whole;
  BgRect c{0, 0, dst.width, dst.height};
  if (clip && !IntersectRect(&c, c, *clip)) return false;
  I64 sl = r.left, st = r.top, sr = r.right, sb = r.bottom;
  const I64 ws = sr - sl, hs = sb - st;
  I64 dl, dt, dr, db;
  if (!size || (size->width == ws && size->height == hs)) {
    g.unstretched = 1;
    I64 px = x, py = y;
    // Only the part of R inside the source is drawn, where it would have been drawn.
    if (sl < 0) { px -= sl; sl = 0; }
    if (st < 0) { py -= st; st = 0; }
    sr = std::min<I64>(sr, src.width);
    sb = std::min<I64>(sb, src.height);
    dl = px;
    dt = py;
    dr = px + (sr - sl);
    db = py + (sb - st);
    if (c.left > dl) { sl += c.left - dl; dl = c.left; }
    if (c.top > dt) { st += c.top - dt; dt = c.top; }
    if (dr > c.right) { sr -= dr - c.right; dr = c.right; }
    if (db > c.bottom) { sb -= db - c.bottom; db = c.bottom; }
    if (sl >= sr || st >= sb) return false;
    g.xError = g.yError = g.xRemainder = g.yRemainder = g.xStep = g.yStep = 0;
    g.xDivisor = g.yDivisor = 0;
  } else {
    g.unstretched = 0;
    const I64 wd = size->width, hd = size->height;
    if (wd == 0 || hd == 0) return false;
    // A stretched R must reach into the source; its samples are clamped to it.
    if (std::max<I64>(sl, 0) >= std::min<I64>(sr, src.width) ||
        std::max<I64>(st, 0) >= std::min<I64>(sb, src.height))
      return false;
    dl = x;
    dt = y;
    dr = I64{x} + wd;
    db = I64{y} + hd;
    I64 xe = -wd, ye = -hd;
    if (wd > 0 && ws > 0) ClipStretchEdge(I64{c.left} - x, wd, ws, xe, sl);
    if (hd > 0 && hs > 0) ClipStretchEdge(I64{c.top} - y, hd, hs, ye, st);
    dl = std::max<I64>(dl, c.left);
    dt = std::max<I64>(dt, c.top);
    dr = std::min<I64>(dr, c.right);
    db = std::min<I64>(db, c.bottom);
    if (sl >= sr || st >= sb || dl >= dr || dt >= db) return false;
    const I64 xs = ws / wd, ys = hs / hd;
    if (!FitsInt32(sl) || !FitsInt32(st) || !FitsInt32(xs) || !FitsInt32(ys) ||
        !FitsInt32(wd) || !FitsInt32(hd))
      return false;
    g.xStep = static_cast<std::int32_t>(xs);
    g.yStep = static_cast<std::int32_t>(ys);
    g.xRemainder = static_cast<std::int32_t>(ws - xs * wd);
    g.yRemainder = static_cast<std::int32_t>(hs - ys * hd);
    g.xError = static_cast<std::int32_t>(xe - 1);
    g.yError = static_cast<std::int32_t>(ye - 1);
    g.xDivisor = static_cast<std::int32_t>(wd);
    g.yDivisor = static_cast<std::int32_t>(hd);
  }
  g.src = BgRect{static_cast<std::int32_t>(sl), static_cast<std::int32_t>(st),
                 static_cast<std::int32_t>(sr), static_cast<std::int32_t>(sb)};
  g.dst = BgRect{static_cast<std::int32_t>(dl), static_cast<std::int32_t>(dt),
                 static_cast<std::int32_t>(dr), static_cast<std::int32_t>(db)};
  return true;
}

namespace {

void Step(NearestStepping order, std::int32_t count, I64 start, I64 error, I64 step, I64 rem,
          I64 div, std::int32_t limit, std::vector<std::int32_t>& out) {
  out.resize(static_cast<std::size_t>(count));
  I64 pos = start;
  for (std::int32_t i = 0; i < count; ++i) {
    if (order == NearestStepping::ERROR_FIRST) {
      error += rem;
      if (error >= 0) { ++pos; error -= div; }
      out[i] = static_cast<std::int32_t>(std::clamp<I64>(pos, 0, limit - 1));
      pos += step;
    } else {
      out[i] = static_cast<std::int32_t>(std::clamp<I64>(pos, 0, limit - 1));
      pos += step;
      error += rem;
      if (error >= 0) { ++pos; error -= div; }
    }
  }
}

}  // namespace

void NearestIndices(const BlitGeometry& g, NearestStepping order, const ImageView& src,
                    std::vector<std::int32_t>& columns, std::vector<std::int32_t>& rows) {
  Step(order, g.dst.right - g.dst.left, g.src.left, g.xError, g.xStep, g.xRemainder, g.xDivisor,
       src.width, columns);
  Step(order, g.dst.bottom - g.dst.top, g.src.top, g.yError, g.yStep, g.yRemainder, g.yDivisor,
       src.height, rows);
}
