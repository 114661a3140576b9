// Plain geometry of the raster code: rectangles (right and bottom exclusive), points, sizes.
#pragma once
#include <cstdint>

struct BgRect {
  std::int32_t left, top, right, bottom;
};
struct BgPoint {
  std::int32_t x, y;
};
struct BgSize {
  std::int32_t width, height;
};

// a + b, saturated to the 32-bit range: the far edge of a rectangle placed at a with extent b.
inline std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t v = std::int64_t{a} + b;
  return static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// out := a ∩ b; false (out all 0) when empty. out may alias a or b.
inline bool IntersectRect(BgRect* out, const BgRect& a, const BgRect& b) {
  BgRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.left < r.right && r.top < r.bottom) {
    *out = r;
    return true;
  }
  *out = BgRect{0, 0, 0, 0};
  return false;
}

// Geometry of the image's own blit and fill loops, filled by their set-ups.
struct BlitGeometry {
  BgRect src;
  BgRect dst;
  std::uint8_t unstretched;
  std::int32_t xError, yError;
  std::int32_t xRemainder, yRemainder;
  std::int32_t xStep, yStep;
  std::int32_t xDivisor, yDivisor;
};
