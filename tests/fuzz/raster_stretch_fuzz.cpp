// Drives the stretch set-up (RasterView::StretchBlt) with arbitrary clip, destination and
// source rectangles, modes, opacities, keep flags and stretch types on small views.
#include <cstdint>
#include <vector>

#include "core/byte_io.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"
#include "raster_fuzz_input.h"

using raster_fuzz::Coord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InitPixelLibrary();
  ByteReader r(data, size);
  // Bits 0 to 2 of wide choose full 32-bit coordinates for each of the three rectangles, bit 3 for
  // the mode, bit 4 for the opacity, and bit 5 sets keep.
  const std::uint8_t wide = r.U8();
  BgRect rects[3];
  for (int i = 0; i < 3; ++i)
    rects[i] = BgRect{Coord(r, wide & (1 << i)), Coord(r, wide & (1 << i)),
                      Coord(r, wide & (1 << i)), Coord(r, wide & (1 << i))};
  // A narrow mode is masked to 0 to 31.
  const std::int32_t mode = (wide & 8) ? r.I32() : (r.U8() & 31);
  const std::int32_t opacity = (wide & 16) ? r.I32() : r.U8();
  const bool keep = (wide & 32) != 0;
  const std::uint32_t type = r.U8();
  const std::uint8_t shape = r.U8();
  // The low nibble gives the width and the high nibble the height, each 1 to 16; shape 0x2F gives
  // 16 by 3.
  const std::int32_t dw = 1 + (shape & 15), dh = 1 + (shape >> 4);
  const std::uint8_t sshape = r.U8();
  const std::int32_t sw = 1 + (sshape & 15), sh = 1 + (sshape >> 4);
  // Only the source is filled from the input; the destination starts as zeros.
  std::vector<std::uint32_t> dst(dw * dh), src(sw * sh);
  for (auto& p : src) p = r.remaining() >= 4 ? r.U32() : 0xC0804020u;
  // The stride is width times 4 bytes, so rows are packed with no padding.
  RasterView dv{dst.data(), dw * 4, dw, dh}, sv{src.data(), sw * 4, sw, sh};
  dv.StretchBlt(rects[0], rects[1], sv, rects[2], mode, opacity, keep, type);
  return 0;
}
