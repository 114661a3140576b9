// Scan converter of quadrilaterals: integer corners, edges walked in signed fixed point with 19
// fraction bits, nearest sampling of the source (u, v interpolated linearly along the edges and
// across each row), no half-pixel offset anywhere. Written once over the per-pixel operation so
// that each combination of views and operation is its own instance with the operation inlined.
//
// Corner order: 0 shows the source's top-left, 1 its top-right, 2 its bottom-left, 3 its
// bottom-right; source point i lands on destination corner i.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "raster/geometry.h"
#include "raster/quad_span.h"
#include "raster/raster_view.h"

using QuadDestView = RasterView;

struct QuadSourceView {
  std::uint32_t* const* rows;  // row table
  std::int32_t width, height;
};

namespace quad_detail {

constexpr int kShift = 19;

// 32-bit wrapping arithmetic: out-of-range input garbles the picture but is never undefined.
inline std::int32_t Add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Fix(std::int32_t a) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << kShift);
}

// x steps exactly: each row it moves by the quotient dx and carries the remainder dxRem (of a
// divisor h) until a whole unit is due, so an edge lands on the same pixels in every quad that
// shares it and ends exactly on its corner. u and v step by truncated quotients.
struct Side {
  std::int32_t x, u, v, dx, du, dv;
  std::int32_t dxRem = 0, h = 1, carry = 0;
  void Step() {
    x = Sub(x, dx);
    carry += dxRem;
    if (carry >= h) {
      carry -= h;
      x = Sub(x, 1);
    }
    u = Sub(u, du);
    v = Sub(v, dv);
  }
};

struct Walk {
  // Sorted corner indices c0..c3, their rows, and the classified corners.
  int c[4];
  std::int32_t y[4];
  int top, left, right, opposite;
};

// Sorts the corners by row then column (a selection sort whose handling of coincident corners
// decides which pixels are drawn) and classifies them; false when the second-highest corner is
// the one opposite the top corner, which draws nothing.
bool Classify(const BgPoint* p, Walk& w);

// True when every coordinate and every difference between two corners lies in -4096..4095,
// the range in which the fixed-point arithmetic does not wrap.
bool InRange(const BgPoint* p);

// Edge set-up of the sides whose edge is new in a band: start and end corner, first row.
void StartEdge(Side& s, const BgPoint* dst, const BgPoint* src, int from, int to,
               std::int32_t bandTop, bool setStart);

template <typename Row>
void WalkBands(const BgPoint* dst, const BgPoint* src, const Walk& w, Row&& drawRow) {
  static const BgPoint kZero[4] = {};
  if (!src) src = kZero;
  const int T = w.top, L = w.left, R = w.right, O = w.opposite;
  Side left{}, right{};
  const bool band0Empty = w.y[1] == w.y[0];
  left.x = Fix(dst[T].x);
  right.x = band0Empty ? Fix(dst[R].x) : Fix(dst[T].x);
  StartEdge(left, dst, src, T, L, w.y[0], false);
  StartEdge(right, dst, src, T, R, w.y[0], false);
  Side& changed = (w.c[1] == L) ? left : right;
  Side& other = (w.c[1] == L) ? right : left;
  // One loop over the three bands keeps the row function in one place, inlined once.
  for (int band = 0; band < 3; ++band) {
    if (band == 1) {
      // Band 1: the side of the second corner turns toward the opposite corner.
      StartEdge(changed, dst, src, w.c[1], O, w.y[1], true);
    } else if (band == 2) {
      if (w.c[2] == O)
        StartEdge(changed, dst, src, O, w.c[3], w.y[2], true);
      else
        StartEdge(other, dst, src, w.c[2], O, w.y[2], true);
    }
    // Copies the edge set-up never sees can stay in registers across the rows.
    Side l = left, r = right;
    for (std::int32_t y = w.y[band]; y < w.y[band + 1]; ++y) {
      l.Step();
      r.Step();
      drawRow(y, l, r);
    }
    left = l;
    right = r;
  }
}

// The fixed-point step along a span of n > 1 pixels from source coordinate a to b: the quotient
// trunc((a - b) 2^19 / (k 2^19)) with k = n - 1 (n when the last pixel stops one step short),
// which is the plain 32-bit trunc((a - b) / k).
inline std::int32_t SpanStep(std::int32_t a, std::int32_t b, std::int32_t n, bool endExclusive) {
  return Sub(a, b) / (endExclusive ? n : n - 1);
}

// The clip intersected with the destination; false when that is empty.
inline bool ClipToDest(const QuadDestView& d, const BgRect* clip, BgRect* out) {
  const BgRect whole{0, 0, d.width, d.height};
  return IntersectRect(out, whole, clip ? *clip : whole);
}

}  // namespace quad_detail

// Draws src onto the quadrilateral dstCorners of dst: op(pixel&, sourcePixel, opacity) for every
// covered pixel inside the clip (intersected with the destination) whose source point lies in
// the source. spanEndExclusive: the last pixel of a span stops one step short of the right
// edge's source point. Corners or points outside -4096..4095 (or further apart) draw nothing.
// An Op with a member kPlainCopy only copies the sample, which lets whole spans go to the copy
// kernel. Returns 0.
template <typename Op>
std::int32_t RasterizeQuad(const QuadDestView& dst, const QuadSourceView& src, Op op,
                           const BgPoint* srcPoints, const BgPoint* dstCorners,
                           std::int32_t opacity, const BgRect* clip, bool spanEndExclusive) {
  using namespace quad_detail;
  if (!InRange(dstCorners) || !InRange(srcPoints)) return 0;
  Walk w;
  if (!Classify(dstCorners, w)) return 0;
  BgRect c;
  if (!ClipToDest(dst, clip, &c)) return 0;
  // Rows evenly spaced in memory let a sample be found without reading the row table. Samples
  // come from between the source points' rows, so only those rows need to be evenly spaced.
  const std::uint32_t* base = src.height > 0 ? src.rows[0] : nullptr;
  const std::ptrdiff_t pitch = src.height > 1 ? src.rows[1] - src.rows[0] : 0;
  std::int32_t firstRow = srcPoints[0].y, lastRow = srcPoints[0].y;
  for (int i = 1; i < 4; ++i) {
    firstRow = srcPoints[i].y < firstRow ? srcPoints[i].y : firstRow;
    lastRow = srcPoints[i].y > lastRow ? srcPoints[i].y : lastRow;
  }
  // One row of slack each way for the edges' rounding.
  firstRow = firstRow < 3 ? 2 : firstRow - 1;
  lastRow = lastRow >= src.height - 1 ? src.height - 1 : lastRow + 1;
  for (std::int32_t i = firstRow; base && i <= lastRow; ++i)
    if (src.rows[i] != base + i * pitch) base = nullptr;
  // A plain copy's spans wait here and go to the copy kernel together.
  constexpr std::int32_t kCopyBatch = 64;
  [[maybe_unused]] QuadCopySpanJob jobs[kCopyBatch];
  std::int32_t queued = 0;
  [[maybe_unused]] const QuadCopySpansFn copySpans = ActiveQuadCopySpans();
  const auto flush = [&] {
    copySpans(jobs, queued, pitch);
    queued = 0;
  };
  std::int32_t du = 0, dv = 0;  // kept across rows: a one-pixel span does not recompute them
  // Sample coordinates compare unsigned: a negative one fails the same test as one past the end.
  const std::uint32_t sw = src.width > 0 ? static_cast<std::uint32_t>(src.width) : 0;
  const std::uint32_t sh = src.height > 0 ? static_cast<std::uint32_t>(src.height) : 0;
  const auto inside = [&](std::int32_t uu, std::int32_t vv) {
    return static_cast<std::uint32_t>(uu >> kShift) < sw && static_cast<std::uint32_t>(vv >> kShift) < sh;
  };
  // Edges and spans step by quotients truncated toward zero, so no sample overshoots the source
  // points it lies between: when all four sample inside the source, every sample does.
  bool allInside = true;
  for (int i = 0; i < 4; ++i) allInside = allInside && inside(Fix(srcPoints[i].x), Fix(srcPoints[i].y));
  // Inlined into the row loop: a call per row costs more than most rows' own work.
  WalkBands(dstCorners, srcPoints, w, [&](std::int32_t y, const Side& l, const Side& r) __attribute__((always_inline)) {
    std::int32_t n = (r.x >> kShift) - (l.x >> kShift);
    if (n <= 0 || y < c.top || y >= c.bottom) return;
    std::int32_t x = l.x >> kShift;
    if (n > 1) {
      du = SpanStep(l.u, r.u, n, spanEndExclusive);
      dv = SpanStep(l.v, r.v, n, spanEndExclusive);
    }
    if (x + n > c.right) n = c.right - x;
    std::int32_t u = l.u, v = l.v;
    if (x < c.left) {
      const std::int32_t skip = c.left - x < n ? c.left - x : n;
      x += skip;
      n -= skip;
      u = Sub(u, static_cast<std::int32_t>(static_cast<std::uint32_t>(du) * static_cast<std::uint32_t>(skip)));
      v = Sub(v, static_cast<std::int32_t>(static_cast<std::uint32_t>(dv) * static_cast<std::uint32_t>(skip)));
    }
    if (n <= 0) return;
    std::uint32_t* row = dst.Row(y);
    // u and v move linearly along the span, so when both of its ends sample inside the source
    // every pixel between does: the common case runs without the per-pixel bounds test.
    const auto spanInside = [&] {
      const std::uint32_t last = static_cast<std::uint32_t>(n - 1);
      return inside(u, v) && inside(Sub(u, static_cast<std::int32_t>(static_cast<std::uint32_t>(du) * last)),
                                    Sub(v, static_cast<std::int32_t>(static_cast<std::uint32_t>(dv) * last)));
    };
    if (allInside || spanInside()) {
      if constexpr (requires { Op::kPlainCopy; }) {
        if (dv == 0 || base) {
          // Rows not evenly spaced: a span along one row samples from that row alone.
          QuadCopySpanJob& job = jobs[queued++];
          job.dst = row + x;
          job.base = base ? base : src.rows[v >> kShift];
          job.u = u;
          job.v = base ? v : 0;
          job.du = du;
          job.dv = dv;
          job.count = n;
          if (queued == kCopyBatch) flush();
          return;
        }
      }
      if (dv == 0) {
        const std::uint32_t* from = src.rows[v >> kShift];
        for (; n > 0; --n, ++x, u = Sub(u, du)) op(row[x], from[u >> kShift], opacity);
      } else if (base) {
        for (; n > 0; --n, ++x, u = Sub(u, du), v = Sub(v, dv))
          op(row[x], base[(v >> kShift) * pitch + (u >> kShift)], opacity);
      } else {
        for (; n > 0; --n, ++x, u = Sub(u, du), v = Sub(v, dv)) op(row[x], src.rows[v >> kShift][u >> kShift], opacity);
      }
      return;
    }
    for (; n > 0; --n, ++x) {
      if (inside(u, v)) op(row[x], src.rows[v >> kShift][u >> kShift], opacity);
      u = Sub(u, du);
      v = Sub(v, dv);
    }
  });
  if (queued > 0) flush();
  return 0;
}

// Fills the quadrilateral corners of dst: op(pixel&, colour, opacity) for every covered pixel
// inside the clip (intersected with the destination). Returns 0.
template <typename Op>
std::int32_t RasterizeQuadFill(const QuadDestView& dst, Op op, const BgPoint* corners,
                               std::uint32_t colour, std::int32_t opacity, const BgRect* clip) {
  using namespace quad_detail;
  if (!InRange(corners)) return 0;
  Walk w;
  if (!Classify(corners, w)) return 0;
  BgRect c;
  if (!ClipToDest(dst, clip, &c)) return 0;
  WalkBands(corners, nullptr, w, [&](std::int32_t y, const Side& l, const Side& r) {
    std::int32_t n = (r.x >> kShift) - (l.x >> kShift);
    if (n <= 0 || y < c.top || y >= c.bottom) return;
    std::int32_t x = l.x >> kShift;
    if (x + n > c.right) n = c.right - x;
    if (x < c.left) {
      n -= c.left - x;
      x = c.left;
    }
    std::uint32_t* row = dst.Row(y);
    for (; n > 0; --n, ++x) op(row[x], colour, opacity);
  });
  return 0;
}
