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

// A sum or position computed in 64 bits, held to the 32-bit range it is stored in.
inline std::int32_t Clamp32(std::int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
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

// A point or vector of three floats (x, y, z).
struct Vec3f {
  float x, y, z;
};
