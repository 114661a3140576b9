// Feeds arbitrary byte planes and an arbitrary upper row to the three- and four-plane
// composers; each plane and row holds exactly count entries.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/pixel_kernels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  InitPixelLibrary();
  // Each entry takes eight input bytes, four plane bytes and four bytes of the upper row, so count
  // is size / 8 and any trailing bytes are ignored; for example, size 21 gives count 2, with the
  // planes from bytes 0..7 and the upper row from bytes 8..15.
  const std::size_t count = size / 8;
  std::vector<std::uint8_t> planes[4];
  // Each plane is its own vector of exactly count bytes, so a read past count falls outside that
  // allocation.
  for (int k = 0; k < 4; ++k) planes[k].assign(data + k * count, data + (k + 1) * count);
  std::vector<std::uint32_t> upper(count), out3(count), out4(count);
  // Each upper word is little-endian; the top byte is cast before the 24-bit shift so it is not
  // shifted into the sign bit of an int.
  for (std::size_t i = 0; i < count; ++i)
    upper[i] = data[4 * count + 4 * i] | data[4 * count + 4 * i + 1] << 8 |
               data[4 * count + 4 * i + 2] << 16 |
               static_cast<std::uint32_t>(data[4 * count + 4 * i + 3]) << 24;
  const std::uint8_t* pointers[] = {planes[0].data(), planes[1].data(), planes[2].data(),
                                    planes[3].data()};
  const DecoderKernels& k = PixelKernels().decoder;
  const auto n = static_cast<std::int32_t>(count);
  k.composePlanes(out3.data(), upper.data(), pointers, n);
  k.composePlanes2(out4.data(), upper.data(), pointers, n);
  // The three-plane result must have alpha 255 and the same low 24 bits as the four-plane result.
  for (std::size_t i = 0; i < count; ++i)
    if (out3[i] >> 24 != 255 || (out3[i] & 0xFFFFFF) != (out4[i] & 0xFFFFFF)) std::abort();
  return 0;
}
