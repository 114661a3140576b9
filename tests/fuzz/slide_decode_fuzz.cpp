// Feeds arbitrary bytes to the slide decoder with an arbitrary output capacity and window
// position; every buffer has exactly the size the call is given.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/pixel_kernels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 16)) return 0;
  InitPixelLibrary();
  const std::int32_t capacity = data[0] | (data[1] & 0x7F) << 8;
  const std::int32_t position = static_cast<std::int16_t>(data[2] | data[3] << 8);
  const std::vector<std::uint8_t> in(data + 4, data + size);
  auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity));
  auto window = std::make_unique<std::uint8_t[]>(4096);
  std::int32_t written = -1;
  const std::int32_t next =
      PixelKernels().decoder.slideDecode(out.get(), capacity, in.data(),
                                         static_cast<std::int32_t>(in.size()), window.get(),
                                         position, &written);
  if (next < 0 || next > 4095 || written < 0 || written > capacity) std::abort();
  return 0;
}
