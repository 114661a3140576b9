/*
 * Builds the division table once, as a function-local static whose first use initializes it
 * thread-safely.
 */
#include "raster/blur_div.h"

#include <algorithm>
#include <array>

const std::uint8_t* BlurDivisionTable() {
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    // Row a = 0 stays zero from value-initialization; for example a = 128, c = 64 gives 255 * 64 /
    // 128 = 127.
    for (unsigned a = 1; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) t[a * 256 + c] = std::min(255u, 255 * c / a);
    return t;
  }();
  return table.data();
}
