// Shared input decoding of the raster fuzz targets.
#pragma once
#include <cstdint>
#include <memory>

#include "core/byte_io.h"
#include "raster/bg.h"

namespace raster_fuzz {

// Coordinates come small (near the images, where the clipping arithmetic happens) or as full
// 32-bit values (where it overflows), by one flag bit each.
inline std::int32_t Coord(ByteReader& r, bool wide) { return wide ? r.I32() : r.I8(); }

// A small image (1 to 16 pixels a side, with or without alpha) filled from the input.
inline std::unique_ptr<VeskBg> Image(ByteReader& r) {
  auto bg = std::make_unique<VeskBg>();
  const std::uint8_t shape = r.U8();
  bg->Create(1 + (shape & 15), 1 + (r.U8() & 15), (shape & 0x80) != 0, false);
  std::int32_t w = 0, h = 0;
  bg->GetSize(&w, &h);
  std::uint32_t* p = bg->GetPixels();
  for (std::int32_t i = 0; p && i < w * h; ++i) p[i] = r.remaining() >= 4 ? r.U32() : 0x80FF8040u * i;
  return bg;
}

}  // namespace raster_fuzz
