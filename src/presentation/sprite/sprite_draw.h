// What the drawing sprites share: the clip of one draw and the shape of a transformed box.
#pragma once
#include <cstdint>
#include <climits>

#include "core/draw_job.h"

// The dirty rectangle, within the state's clip when it clips; false when nothing is left.
inline bool SpriteDrawClip(const SpriteDrawState& s, const BgRect* dirty, BgRect* out) {
  *out = *dirty;
  return !s.clips || IntersectRect(out, *dirty, s.clip);
}

// Toward zero, as the draws place their pixels; saturated at the ends of the range, NaN as 0.
inline std::int32_t TruncPixel(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

inline BgPoint TruncPoint(const Vec3f& v) { return BgPoint{TruncPixel(v.x), TruncPixel(v.y)}; }

// Corners top-left, top-right, bottom-left, bottom-right of an upright, unmirrored box.
inline bool IsUprightBox(const Vec3f* c) {
  return c[2].x == c[0].x && c[1].y == c[0].y && c[3].x == c[1].x && c[3].y == c[2].y && c[0].x <= c[1].x &&
         c[0].y <= c[2].y;
}

// The screen box an upright draw of the state fills, cut to its clip: its position less its
// offset and its size, or its corners under a matrix that neither turns, skews nor mirrors it.
// False when that leaves nothing, or when an edge or a side does not fit in 32 bits (the draws
// would wrap).
inline bool SpriteUprightArea(const SpriteDrawState& s, BgRect* out) {
  std::int64_t l, t, r, b;
  if (!s.hasMatrix) {
    l = TruncPixel(s.position.x - s.offset.x);
    t = TruncPixel(s.position.y - s.offset.y);
    r = l + s.size.width;
    b = t + s.size.height;
  } else if (IsUprightBox(s.corners)) {
    l = TruncPixel(s.corners[0].x);
    t = TruncPixel(s.corners[0].y);
    r = TruncPixel(s.corners[3].x);
    b = TruncPixel(s.corners[3].y);
  } else {
    return false;
  }
  if (l >= r || t >= b || r > INT32_MAX || b > INT32_MAX || r - l > INT32_MAX || b - t > INT32_MAX)
    return false;
  const BgRect box{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::int32_t>(r),
                   static_cast<std::int32_t>(b)};
  *out = box;
  return !s.clips || IntersectRect(out, box, s.clip);
}
