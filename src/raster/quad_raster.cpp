#include "raster/quad_raster.h"

#include <algorithm>
#include <utility>

namespace quad_detail {
namespace {

// First neighbour, second neighbour and opposite corner of each corner.
constexpr int kNeighbours[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

struct Entry {
  int i;
  std::int32_t x, y;
};

int CompareCornerByYThenX(const Entry& a, const Entry& b) {
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return a.x < b.x ? -1 : (a.x > b.x ? 1 : 0);
}

std::int32_t Scaled(std::int32_t diff, std::int32_t h) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(
      static_cast<std::int64_t>(Fix(diff)) / h));
}

}  // namespace

bool Classify(const BgPoint* p, Walk& w) {
  Entry e[4];
  for (int i = 0; i < 4; ++i) e[i] = {i, p[i].x, p[i].y};
  for (int last = 3; last >= 1; --last) {
    int m = 0;
    for (int j = 1; j <= last; ++j)
      if (CompareCornerByYThenX(e[j], e[m]) > 0) m = j;
    std::swap(e[m], e[last]);
  }
  for (int i = 0; i < 4; ++i) {
    w.c[i] = e[i].i;
    w.y[i] = e[i].y;
  }
  const int T = w.c[0], n1 = kNeighbours[T][0], n2 = kNeighbours[T][1];
  const std::int64_t cross =
      std::int64_t{p[n1].y - p[T].y} * (p[n2].x - p[T].x) -
      std::int64_t{p[n2].y - p[T].y} * (p[n1].x - p[T].x);
  w.top = T;
  w.opposite = kNeighbours[T][2];
  w.left = cross < 0 ? n2 : n1;
  w.right = cross < 0 ? n1 : n2;
  return w.c[1] == w.left || w.c[1] == w.right;
}

bool InRange(const BgPoint* p) {
  std::int32_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, p[i].x);
    maxX = std::max(maxX, p[i].x);
    minY = std::min(minY, p[i].y);
    maxY = std::max(maxY, p[i].y);
  }
  return minX >= -4096 && maxX <= 4095 && minY >= -4096 && maxY <= 4095 &&
         maxX - minX <= 4095 && maxY - minY <= 4095;
}

void StartEdge(Side& s, const BgPoint* dst, const BgPoint* src, int from, int to,
               std::int32_t bandTop, bool setStart) {
  const std::int32_t h = dst[to].y - bandTop;
  if (!setStart || h != 0) {
    s.u = src[from].x;
    s.v = src[from].y;
    s.dx = dst[from].x - dst[to].x;
    s.du = src[from].x - src[to].x;
    s.dv = src[from].y - src[to].y;
  }
  // An edge without height keeps its values as they are (unscaled in the first band).
  if (h == 0) return;
  s.u = Fix(s.u);
  s.v = Fix(s.v);
  // Floor division of the fixed-point run by the height (edges run downwards, h > 0): the
  // quotient steps every row, the remainder accumulates into whole units.
  const std::int64_t run = Fix(s.dx);
  std::int64_t q = run / h, r = run % h;
  if (r < 0) {
    q -= 1;
    r += h;
  }
  s.dx = static_cast<std::int32_t>(q);
  s.dxRem = static_cast<std::int32_t>(r);
  s.h = h;
  s.carry = 0;
  s.du = Scaled(s.du, h);
  s.dv = Scaled(s.dv, h);
}

}  // namespace quad_detail
