/*
 * Portable loop for the part-opaque colour mix of a row, and the selector that returns the widest
 * version the pixel library's instruction level allows.
 */
#include "raster/colour_mix_row.h"

#include "raster/pixel_kernels.h"
#include "raster/surface.h"

void ColourMixRow(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity) {
  for (std::int32_t x = 0; x < count; ++x) row[x] = pixel_op::MixColour(row[x], colour, opacity);
}

ColourMixRowFn ActiveColourMixRow() {
  const IsaLevel isa = PixelLibraryIsa();
  return isa >= IsaLevel::AVX2 ? &ColourMixRowAvx2 : isa >= IsaLevel::SSE2 ? &ColourMixRowSse2 : &ColourMixRow;
}
