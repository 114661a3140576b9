// Drives BltQuad, BltParallelogram and FillQuad with arbitrary corners, source points, clips,
// opacities and blend types on small images: writes must stay inside the destination and the
// clip, reads inside the source.
#include <cstdint>
#include <memory>

#include "core/byte_io.h"
#include "raster/bg.h"
#include "raster_fuzz_input.h"

using raster_fuzz::Coord;
using raster_fuzz::Image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader r(data, size);
  const std::uint8_t flags = r.U8();
  const std::uint8_t wide = r.U8();
  BgPoint corners[4], points[4];
  for (auto& p : corners) p = BgPoint{Coord(r, wide & 1), Coord(r, wide & 1)};
  for (auto& p : points) p = BgPoint{Coord(r, wide & 2), Coord(r, wide & 2)};
  BgRect clip{Coord(r, wide & 4), Coord(r, wide & 4), Coord(r, wide & 4), Coord(r, wide & 4)};
  BgRect srcRect{Coord(r, wide & 8), Coord(r, wide & 8), Coord(r, wide & 8), Coord(r, wide & 8)};
  const std::int32_t opacity = (wide & 16) ? r.I32() : r.U8();
  const std::int32_t blends[] = {0, 1, 2, 14, 3, 5, -1, 255};
  const std::int32_t blend = blends[r.U8() & 7];
  std::unique_ptr<VeskBg> dst = Image(r);
  std::unique_ptr<VeskBg> src = Image(r);
  const BgRect* cl = (flags & 1) ? &clip : nullptr;
  dst->BltQuad(src.get(), points, corners, opacity, cl, (flags & 2) != 0, blend);
  dst->BltParallelogram(src.get(), (flags & 4) ? &srcRect : nullptr, corners, opacity, cl, blend);
  dst->FillQuad(corners, 0x7F102030, opacity, cl, blend);
  return 0;
}
