/*
 * Builds two 256 × 256 byte tables, each once, on first use inside a function-local static, and
 * returns a pointer to the entry at i * 256 + k. Overlay splits on k at 128; soft light raises k /
 * 255 to an exponent set by i.
 */
#include <array>
#include <cmath>

#include "raster/layer_blend_ops.h"

const std::uint8_t* LayerOverlayTable() {
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 256; ++k)
        t[i * 256 + k] = static_cast<std::uint8_t>(
            k < 128 ? 2 * i * k / 255 : 2 * i + 2 * k - 2 * i * k / 255 - 255);
    return t;
  }();
  return table.data();
}

const std::uint8_t* LayerSoftLightTable() {
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (int i = 0; i < 256; ++i) {
      // At i 0, e is 2, so entry (0, 64) is 255 × (64/255)² = 16.06, truncated to 16.
      const double e = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
      for (int k = 0; k < 256; ++k)
        t[i * 256 + k] = static_cast<std::uint8_t>(255.0 * std::pow(k / 255.0, e));
    }
    return t;
  }();
  return table.data();
}
