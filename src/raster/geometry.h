// Geometry of the raster code beyond the shared rectangle, point and size types.
#pragma once
#include <cstdint>

#include "core/geometry.h"

// a + b, saturated to the 32-bit range: the far edge of a rectangle placed at a with extent b.
inline std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t v = std::int64_t{a} + b;
  return static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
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
