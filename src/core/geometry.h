// Plain geometry shared from the engine core up: rectangles (right and bottom exclusive), points,
// sizes.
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

// A point or vector of three floats (x, y, z).
struct Vec3f {
  float x, y, z;
};
