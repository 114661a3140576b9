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
