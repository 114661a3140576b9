// Drives the image blit, the fills and the blur with arbitrary rectangles, sizes, clips,
// positions, opacities, blend types and reaches on small images: every access must stay inside
// both images whatever the numbers say.
#include <cstdint>
#include <memory>

#include "core/byte_io.h"
#include "core/diagnostics.h"
#include "raster/bg.h"
#include "raster_fuzz_input.h"

using raster_fuzz::Coord;
using raster_fuzz::Image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_WarningBox.enabled = false;
  ByteReader r(data, size);
  const std::uint8_t flags = r.U8();
  const std::uint8_t wide = r.U8();
  BgRect srcRect{Coord(r, wide & 1), Coord(r, wide & 1), Coord(r, wide & 1), Coord(r, wide & 1)};
  BgSize dstSize{Coord(r, wide & 2), Coord(r, wide & 2)};
  BgRect clip{Coord(r, wide & 4), Coord(r, wide & 4), Coord(r, wide & 4), Coord(r, wide & 4)};
  const std::int32_t x = Coord(r, wide & 8), y = Coord(r, wide & 8);
  const std::int32_t opacity = (wide & 16) ? r.I32() : r.U8();
  const std::int32_t blends[] = {0, 1, 2, 14, 3, 5, -1, 255};
  const std::int32_t blend = blends[r.U8() & 7];
  // Reaches of any size: what the blur holds and does must follow the images, not the reach.
  const std::int32_t reach[4] = {Coord(r, wide & 32), Coord(r, wide & 32), Coord(r, wide & 32),
                                 Coord(r, wide & 32)};
  std::unique_ptr<VeskBg> dst = Image(r);
  std::unique_ptr<VeskBg> src = Image(r);
  const BgRect* sr = (flags & 1) ? &srcRect : nullptr;
  const BgSize* ds = (flags & 2) ? &dstSize : nullptr;
  const BgRect* cl = (flags & 4) ? &clip : nullptr;
  dst->Blt(src.get(), x, y, opacity, sr, ds, cl, blend);
  dst->FillRect(0x00FF8000, opacity, sr, cl, blend);
  dst->FillAlpha(src.get(), x, y, 0x00336699, opacity, sr, ds, cl);
  dst->Blur(reach[0], reach[1], reach[2], reach[3], (flags & 8) ? &srcRect : nullptr);
  return 0;
}
